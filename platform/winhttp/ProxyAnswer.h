#pragma once
// Turns what a proxy script's FindProxyForURL answers ("PROXY a:8080; SOCKS
// b:1080; DIRECT") into the proxy list that WinHTTP hands back: the host:port
// of every "PROXY" (also "HTTP" and "HTTPS") entry in order, joined with "; ".
// WinHTTP speaks to HTTP proxies only, so "SOCKS" entries are left out, and
// "DIRECT" and unknown entries give nothing.

#include <string>
#include <string_view>

namespace platform::winhttp {

std::string httpProxiesOfScriptAnswer(std::string_view answer);

// The host part of a URL ("http://user@Host.test:80/x" gives "Host.test"; an
// IPv6 literal loses its brackets); empty when the URL has no authority.
std::string hostOfUrl(std::string_view url);

}  // namespace platform::winhttp
