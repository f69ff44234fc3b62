#pragma once
// The standard helper functions of proxy auto-configuration scripts, installed
// in a sandboxed Duktape heap: isPlainHostName, dnsDomainIs,
// localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress,
// dnsDomainLevels, shExpMatch, weekdayRange, dateRange and timeRange.
//
// dnsResolve (and through it isResolvable and isInNet) and myIpAddress ask the
// heap's ProxyScriptHost (ProxyScriptEngine.h), which the worker answers by
// asking its caller. A lookup may block, so each first checks the sandbox's
// deadline (SandboxBudget.h) itself. shExpMatch is a shell-pattern match in
// time linear in text plus pattern, not a regular expression, so no pattern
// can make it backtrack.
//
// isPlainHostName, dnsDomainIs, localHostOrDomainIs and dnsDomainLevels are
// native for ASCII texts (ProxyScriptHostNameHelpers.h).

#include <string>
#include <string_view>

struct duk_hthread;

namespace platform::winhttp {

// Installs the functions as globals; call inside a protected call (it may throw
// a script error when the heap runs out of memory). The engine does so once per
// thread, in the heap every evaluation starts from (ProxyScriptEngine.h).
void installProxyScriptFunctions(duk_hthread* context);

// "*" matches any run of characters, "?" any one character, everything else
// itself (case-sensitive), over the whole text. Runs in time linear in text
// plus pattern; a pattern with a run of more than 64 characters between two
// stars that holds a "?" is refused (false).
bool shellPatternMatch(std::string_view text, std::string_view pattern);

}  // namespace platform::winhttp
