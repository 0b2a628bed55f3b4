function FindProxyForURL(url, host) {
  if (isPlainHostName(host) || dnsDomainIs(host, ".internal.test")) return "DIRECT";
  if (shExpMatch(url, "https://*")) return "PROXY 127.0.0.1:3128; SOCKS5 127.0.0.1:1080";
  if (isInNet(host, "127.0.0.0", "255.0.0.0")) return "DIRECT";
  if (weekdayRange("MON", "FRI") && timeRange(9, 17)) return "PROXY office:8080";
  return sortIpAddressList("10.0.0.2;2001:db8::1") + dateRange("JAN", "DEC");
}
