function FindProxyForURL(u, h) {
  return "DIRECT"
  ) }
