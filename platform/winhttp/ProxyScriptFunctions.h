#pragma once
// The standard helper functions of proxy auto-configuration scripts, installed
// in a sandboxed Duktape heap: isPlainHostName, dnsDomainIs,
// localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress,
// dnsDomainLevels, shExpMatch, weekdayRange, dateRange and timeRange.
//
// dnsResolve (and through it isResolvable and isInNet) resolves IPv4 addresses
// through platform::net::getAddrInfo, so an injected lookup answers them;
// myIpAddress answers platform::net::primaryIpv4Address. A lookup may block, so
// dnsResolve first checks the sandbox's deadline (SandboxBudget.h) itself. shExpMatch is a
// linear shell-pattern match, not a regular expression, so a pattern cannot
// make it backtrack without end.

#include <string_view>

struct duk_hthread;

namespace platform::winhttp {

// Installs the functions as globals; call inside a protected call (it may throw
// a script error when the heap runs out of memory).
void installProxyScriptFunctions(duk_hthread* context);

// "*" matches any run of characters, "?" any one character, everything else
// itself (case-sensitive), over the whole text.
bool shellPatternMatch(std::string_view text, std::string_view pattern);

}  // namespace platform::winhttp
