// Proxy auto-configuration scripts against pacparser: a typical script and two
// of 500 rules (shell patterns, domain tests) whose host matches none of them,
// so that every rule runs.
//
// "load + first call": the project evaluates a text its sandbox worker has not
// seen (fresh heap, helpers, compile, call; the worker itself starts once, in
// the untimed first round); pacparser sets up its engine, parses the script,
// asks it once and cleans up. Both sides get copies that differ in a trailing
// comment, made inside the round alike. "later call": the project evaluates
// the same text again, in a fresh heap as every call does; pacparser asks the
// script it has already compiled. Neither script
// looks a name up, so no side waits for DNS.

#include <pacparser.h>

#include <netdb.h>

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "bench/ProxyScriptSamples.h"
#include "platform/net/AddressInfo.h"
#include "platform/winhttp/ProxyScriptSandbox.h"

namespace {

namespace winhttp = platform::winhttp;

constexpr const char* kUrl = "http://www.product.test/meet";
constexpr const char* kHost = "www.product.test";

const std::string kTypicalScript = R"js(
function FindProxyForURL(url, host) {
    if (isPlainHostName(host) || dnsDomainIs(host, ".corp.test") || localHostOrDomainIs(host, "intranet"))
        return "DIRECT";
    if (isInNet("10.1.2.3", "10.0.0.0", "255.0.0.0") && shExpMatch(host, "*.internal.test"))
        return "DIRECT";
    if (url.substring(0, 6) == "https:")
        return "PROXY secure.corp.test:8443; PROXY backup.corp.test:8080";
    return "PROXY proxy.corp.test:8080; SOCKS socks.corp.test:1080; DIRECT";
}
)js";

// Copies of script that differ in a trailing comment, so that each load is of
// a text the worker has not compiled before.
std::vector<std::string> distinctCopies(const std::string& script, int copies)
{
    static int made = 0;
    std::vector<std::string> scripts;
    for (int copy = 0; copy < copies; ++copy) scripts.push_back(script + "// copy " + std::to_string(++made) + "\n");
    return scripts;
}

void projectEvaluations(const std::vector<std::string>& scripts)
{
    std::string answer;
    std::string failure;
    for (const std::string& script : scripts) {
        if (winhttp::evaluateProxyScript(script, kUrl, kHost, {}, answer, failure) != 0) std::abort();
    }
}

void pacparserLoadsAndCalls(const std::vector<std::string>& scripts)
{
    for (const std::string& script : scripts) {
        if (pacparser_init() == 0 || pacparser_parse_pac_string(script.c_str()) == 0 ||
            pacparser_find_proxy(kUrl, kHost) == nullptr) {
            std::abort();
        }
        pacparser_cleanup();
    }
}

void pacparserCalls(int calls)
{
    for (int call = 0; call < calls; ++call) {
        if (pacparser_find_proxy(kUrl, kHost) == nullptr) std::abort();
    }
}

int silentPrinter(const char*, va_list)
{
    return 0;
}

void compareScript(const char* name, const std::string& script, int calls)
{
    const std::string suffix = " (" + std::to_string(calls) + " calls)";
    // Every round loads texts new to both sides.
    std::vector<std::string> projectScripts;
    std::vector<std::string> peerScripts;
    qvbench::printRow(qvbench::compare(
                          std::string(name) + ": load + first call" + suffix,
                          [&] { projectEvaluations(projectScripts = distinctCopies(script, calls)); },
                          [&] { pacparserLoadsAndCalls(peerScripts = distinctCopies(script, calls)); }, 9),
                      "pacparser");

    if (pacparser_init() == 0 || pacparser_parse_pac_string(script.c_str()) == 0) std::abort();
    const std::vector<std::string> sameScript(calls, script);
    qvbench::printRow(qvbench::compare(std::string(name) + ": later call" + suffix,
                                       [&] { projectEvaluations(sameScript); }, [&] { pacparserCalls(calls); }, 9),
                      "pacparser");
    pacparser_cleanup();
}

}  // namespace

// An argument names another build's worker program (to time an older one).
int main(int argc, char** argv)
{
    // By default the worker of this build: the comparison program does not sit beside it.
    winhttp::setProxyScriptWorkerPath(argc > 1 ? argv[1] : QV_COMPARE_PAC_WORKER);
    const platform::net::ScopedAddrInfoLookup noDns(
        [](const char*, const char*, const platform::net::AddrInfoHints*, std::vector<platform::net::AddrInfoEntry>&) {
            return EAI_NONAME;
        });
    pacparser_set_error_printer(silentPrinter);
    qvbench::warmHeap();
    compareScript("PAC typical script", kTypicalScript, 200);
    compareScript("PAC 500 shExpMatch rules", qvbench::manyRulesScript(500, "shExpMatch"), 50);
    compareScript("PAC 500 dnsDomainIs rules", qvbench::manyRulesScript(500, "dnsDomainIs"), 50);
    return 0;
}
