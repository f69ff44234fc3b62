// Proxy scripts of many rules for the benchmarks and the comparison with pacparser.
#pragma once

#include <string>

namespace qvbench {

// A FindProxyForURL of rules tests of helper, one per site, in order:
// shExpMatch(host, "*.siteN.test") or dnsDomainIs(host, ".siteN.test"). A host
// outside every site runs them all.
inline std::string manyRulesScript(int rules, const std::string& helper = "shExpMatch")
{
    const std::string star = helper == "shExpMatch" ? "*" : "";
    std::string script = "function FindProxyForURL(url, host) {\n";
    for (int i = 0; i < rules; ++i) {
        script += "    if (" + helper + "(host, \"" + star + ".site" + std::to_string(i) + ".test\")) return \"PROXY p" +
                  std::to_string(i % 10) + ".test:8080\";\n";
    }
    script += "    return \"DIRECT\";\n}\n";
    return script;
}

}  // namespace qvbench
