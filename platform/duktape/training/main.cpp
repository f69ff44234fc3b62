// qv_duktape_training: runs the work of the proxy script sandbox on an
// instrumented build of the script engine, so that the engine the product uses
// is optimised from the profile this run leaves (see platform/CMakeLists.txt).
// It compiles proxy scripts of many shapes and sizes, keeps and loads their
// bytecode as the compile cache does, and asks them for URLs. What it does
// only steers the optimiser: code it never reaches is optimised as without a
// profile.

#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/winhttp/ProxyScriptHelperScript.h"

extern "C" int qv_duktape_exec_timeout_check(void*)
{
    return 0;
}

extern "C" double qv_duktape_random_double(void*)
{
    return 0.5;
}

namespace {

// What the host side answers in the sandbox, reduced to constants: the
// training steers the engine, not the helpers written in C.
constexpr const char* kHostFunctions = R"js(
function dnsResolve(host) { return /^\d+\.\d+\.\d+\.\d+$/.test(host) ? host : null; }
function myIpAddress() { return '10.1.2.3'; }
function shExpMatch(text, pattern) { return String(text) === String(pattern); }
)js";

constexpr const char* kTypicalScript = R"js(
var proxies = ["PROXY proxy.corp.test:8080", "PROXY backup.corp.test:8080", "DIRECT"];
function FindProxyForURL(url, host) {
    host = host.toLowerCase();
    if (isPlainHostName(host) || dnsDomainIs(host, ".corp.test") || localHostOrDomainIs(host, "intranet"))
        return "DIRECT";
    var ip = dnsResolve(host);
    if (ip && (isInNet(ip, "10.0.0.0", "255.0.0.0") || isInNet(ip, "192.168.0.0", "255.255.0.0")))
        return "DIRECT";
    if (shExpMatch(url, "http://*.internal.test/*") || shExpMatch(host, "*.local"))
        return "DIRECT";
    switch (url.substring(0, url.indexOf(":"))) {
    case "https": return "PROXY secure.corp.test:8443; " + proxies[1];
    case "ftp": return proxies[2];
    default: break;
    }
    if (/^(www|cdn)\d*\./.test(host) && weekdayRange("MON", "FRI")) return proxies.join("; ");
    var levels = dnsDomainLevels(host), parts = host.split(".");
    for (var i = 0; i < parts.length; i++) {
        if (parts[i] === "blocked" || levels > 5) return "PROXY 0.0.0.0:0";
    }
    return proxies[0] + "; SOCKS socks.corp.test:1080; DIRECT";
}
)js";

// A script of rules rules, one site each, of the helper calls a large site list uses.
std::string rulesScript(int rules)
{
    static const char* const kTests[] = {
        "shExpMatch(host, \"*.site%d.test\")",        "dnsDomainIs(host, \".site%d.test\")",
        "localHostOrDomainIs(host, \"site%d.test\")", "shExpMatch(url, \"http://site%d.test/*\")",
        "host == \"h%d.site.test\"",                  "isInNet(host, \"10.%d.0.0\", \"255.255.0.0\")",
    };
    std::string script = "function FindProxyForURL(url, host) {\n    var direct = \"DIRECT\";\n";
    char line[256];
    for (int rule = 0; rule < rules; ++rule) {
        char test[128];
        std::snprintf(test, sizeof test, kTests[rule % 6], rule);
        std::snprintf(line, sizeof line, "    if (%s) return \"PROXY p%d.test:%d\";\n", test, rule % 10, 8000 + rule % 3);
        script += line;
        if (rule % 50 == 49) script += "    if (url.length > 4000) return direct;\n";
    }
    script += "    return direct;\n}\n";
    return script;
}

void fail(duk_context* context, const char* what)
{
    std::fprintf(stderr, "qv_duktape_training: %s: %s\n", what, duk_safe_to_string(context, -1));
    std::exit(1);
}

// Compiles text, keeps and loads its bytecode, runs it and asks it for each URL.
void train(duk_context* context, const std::string& text, int askings)
{
    duk_push_lstring(context, text.data(), text.size());
    duk_push_string(context, "proxy.pac");
    if (duk_pcompile(context, 0) != 0) fail(context, "compile");
    duk_dump_function(context);
    duk_load_function(context);
    if (duk_pcall(context, 0) != 0) fail(context, "run");
    duk_pop(context);
    static const char* const kAskings[][2] = {
        {"http://www.product.test/meet", "www.product.test"},
        {"https://h7.site.test/a", "h7.site.test"},
        {"http://site3.test/path", "site3.test"},
        {"ftp://10.20.1.2/", "10.20.1.2"},
        {"http://intranet/", "intranet"},
    };
    for (int asking = 0; asking < askings; ++asking) {
        duk_get_global_string(context, "FindProxyForURL");
        duk_push_string(context, kAskings[asking % 5][0]);
        duk_push_string(context, kAskings[asking % 5][1]);
        if (duk_pcall(context, 2) != 0) fail(context, "call");
        duk_pop(context);
    }
}

}  // namespace

int main()
{
    for (int round = 0; round < 3; ++round) {
        duk_context* context = duk_create_heap_default();
        if (context == nullptr) return 1;
        train(context, kHostFunctions, 0);
        train(context, platform::winhttp::kScriptedProxyHelpers, 0);
        train(context, kTypicalScript, 50);
        for (int rules : {10, 100, 500, 2000}) train(context, rulesScript(rules), 5);
        duk_destroy_heap(context);
    }
    return 0;
}
