/*
 * Runs small scripts through the proxy script engine and checks that the host-name helpers
 * dnsDomainIs, isPlainHostName, localHostOrDomainIs and dnsDomainLevels give the expected answers
 * for every kind of argument. Each case wraps an expression in a FindProxyForURL that returns it
 * through String(), with optional top-level code run first. Lookups are answered by a stub host
 * that has no addresses. A failure comes back as text, so thrown errors are compared just like
 * answers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/winhttp/ProxyScriptCompileCache.h"
#include "platform/winhttp/ProxyScriptEngine.h"

namespace platform::winhttp {
namespace {

// Answers no lookups: resolveIpv4 gives no address and myIpAddress gives the loopback text, so no
// case depends on the machine's network.
class NoLookups : public ProxyScriptHost
{
public:
    std::optional<std::string> resolveIpv4(const std::string&) override { return std::nullopt; }
    std::string myIpAddress() override { return "127.0.0.1"; }
};

// What expression (evaluated inside FindProxyForURL, after prelude) comes to
// as text, or the failure text.
std::string helperValue(const std::string& expression, const std::string& prelude = {})
{
    // A new compile cache on each call means no case can reuse another case's compiled script.
    NoLookups machine;
    ProxyScriptCompileCache compiled;
    ProxyScriptLimits limits;
    // Only the run time is raised, to a minute, so a loaded machine cannot time a case out; the
    // memory cap stays at ProxyScriptLimits' default.
    limits.runTime = std::chrono::seconds(60);
    std::string answer;
    std::string failure;
    // The prelude runs at top level before FindProxyForURL is defined. String() turns every value
    // into text, so true comes back as 'true' and 2 as '2'.
    const std::string script = prelude + "\nfunction FindProxyForURL(u, h) { return String(" + expression + "); }";
    const std::uint32_t error =
        runProxyScriptInEngine(script, "http://a.test/x", "a.test", limits, machine, compiled, answer, failure);
    // The 'failed: ' prefix keeps failure texts apart from answers, so a case can expect a thrown
    // TypeError as its value.
    return error == 0 ? answer : "failed: " + failure;
}

// One check: the expression, the exact text it must give, and top-level code to run first, which
// is empty by default.
struct HelperCase
{
    std::string expression;
    std::string value;
    std::string prelude = {};
};

// The host-name helpers answer plain texts quickly and every other argument
// through their general form; both must give what the general form gives.
TEST(ProxyScriptHostHelpersTest, EveryKindOfArgumentGetsTheSameAnswer)
{
    // The object's toString bumps the global n on every conversion. Cases that use it expect n to
    // be 1 afterwards, which shows that a helper converts each argument exactly once.
    const std::string counted = "var n = 0; var o = { toString: function () { ++n; return 'www.corp.test'; } };";
    // These follow the String() rule. For example, dnsDomainIs() compares 'undefined' with
    // 'undefined', and Symbol('x.test') becomes 'Symbol(x.test)', which ends in '.test)'.
    const std::vector<HelperCase> cases = {
        // Empty texts, a domain longer than the host, case.
        {"dnsDomainIs('', '')", "true"},
        {"dnsDomainIs('a.test', '')", "true"},
        {"dnsDomainIs('', '.test')", "false"},
        {"dnsDomainIs('.test', 'a.test')", "false"},
        {"dnsDomainIs('a.test', 'a.test')", "true"},
        {"dnsDomainIs('WWW.CORP.TEST', '.corp.test')", "false"},
        {"dnsDomainIs('www.corp.test', 'corp.test')", "true"},
        {"isPlainHostName('')", "true"},
        {"isPlainHostName('.')", "false"},
        {"isPlainHostName('www.')", "false"},
        {"localHostOrDomainIs('', '')", "true"},
        {"localHostOrDomainIs('', '.corp.test')", "true"},
        {"localHostOrDomainIs('www', 'www')", "true"},
        {"localHostOrDomainIs('www', 'www.')", "true"},
        {"localHostOrDomainIs('www', 'wwwx.corp.test')", "false"},
        {"localHostOrDomainIs('WWW', 'www.corp.test')", "false"},
        {"localHostOrDomainIs('www.corp', 'www.corp.test')", "false"},
        {"localHostOrDomainIs('www.corp.test', 'www')", "false"},
        {"dnsDomainLevels('')", "0"},
        {"dnsDomainLevels('...')", "3"},
        {"dnsDomainLevels('a.b.c.')", "3"},
        // Characters beyond ASCII, and texts with a NUL.
        {"dnsDomainIs('b\\u00fccher.test', '\\u00fccher.test')", "true"},
        {"dnsDomainIs('\\u00fc', 'x\\u00fc')", "false"},
        {"dnsDomainIs('a\\ud83d\\ude00', '\\ude00')", "true"},
        {"dnsDomainIs('a\\u0000b', '\\u0000b')", "true"},
        {"isPlainHostName('b\\u00fccher')", "true"},
        {"dnsDomainLevels('\\u00fc.\\u00fc')", "1"},
        {"localHostOrDomainIs('\\u00fc', '\\u00fc.test')", "true"},
        // Other values go through String(), as the helpers always did.
        {"dnsDomainIs(undefined, 'ned')", "true"},
        {"dnsDomainIs(null, 'null')", "true"},
        {"dnsDomainIs(12.5, '.5')", "true"},
        {"dnsDomainIs('x.true', true)", "true"},
        {"dnsDomainIs()", "true"},
        {"dnsDomainIs(['a', 'b.test'], '.test')", "true"},
        {"dnsDomainIs(Symbol('x.test'), '.test)')", "true"},
        {"isPlainHostName()", "true"},
        {"isPlainHostName(1.5)", "false"},
        {"isPlainHostName({})", "true"},
        {"dnsDomainLevels(1.5)", "1"},
        {"dnsDomainLevels(null)", "0"},
        {"localHostOrDomainIs(undefined, 'undefined.test')", "true"},
        {"localHostOrDomainIs(1, 1)", "true"},
        // An object's toString runs once per argument, and its error comes through.
        {"dnsDomainIs(o, '.corp.test') + ' ' + n", "true 1", counted},
        {"isPlainHostName(o) + ' ' + n", "false 1", counted},
        {"localHostOrDomainIs('www', o) + ' ' + n", "true 1", counted},
        {"dnsDomainLevels(o) + ' ' + n", "2 1", counted},
        {"dnsDomainIs({ toString: function () { throw new TypeError('no text'); } }, '')", "failed: TypeError: no text"},
        {"isPlainHostName(Object.create(null))", "failed: TypeError: coercion to primitive failed"},
        // Extra arguments are ignored; the helpers keep their arity.
        {"dnsDomainIs('a.test', '.test', 'x') + ' ' + dnsDomainIs.length", "true 2"},
        {"isPlainHostName.length + ' ' + localHostOrDomainIs.length + ' ' + dnsDomainLevels.length", "1 2 1"},
    };
    // The expression is streamed after a mismatch so the report names the case that broke.
    for (const HelperCase& c : cases) EXPECT_EQ(helperValue(c.expression, c.prelude), c.value) << c.expression;
}

}  // namespace
}  // namespace platform::winhttp
