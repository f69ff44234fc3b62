#pragma once
// How the caller of a proxy script answers the script's questions about the
// machine (asked by the sandbox worker over its channel): through the
// process's name lookup and host address functions, so that lookups injected
// for tests answer them too.

#include <optional>
#include <string>

namespace platform::winhttp {

// dnsResolve: the host's first IPv4 address as text (platform::net::getAddrInfo);
// nullopt when it has none or the name is empty.
std::optional<std::string> resolveIpv4ForProxyScript(const std::string& host);

// myIpAddress: platform::net::primaryIpv4Address as text.
std::string myIpAddressForProxyScript();

}  // namespace platform::winhttp
