http=proxy1:8080;https=[2001:db8::1]:8443;socks=s
function FindProxyForURLEx(u, h) { return isInNetEx(h, "2001:db8::/32") ? "DIRECT" : "PROXY p"; }
