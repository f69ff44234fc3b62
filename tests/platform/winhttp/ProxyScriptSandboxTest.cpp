/*
 * Tests evaluateProxyScript as a sandbox. Ordinary scripts must answer for the URL and host they
 * are given. Hostile or broken scripts must end with kErrorWinHttpBadAutoProxyScript, a failure
 * text and an empty answer. Time and memory caps come from three limit sets that are kept far
 * apart, so each hostile script can trip only the cap it is aimed at. The address helpers read
 * names and host addresses from test seams installed for the length of one test. shellPatternMatch
 * is also called directly to check that it stays fast on inputs that cost backtracking matchers
 * exponential or quadratic time.
 */
#include "platform/winhttp/ProxyScriptSandbox.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/AddressInfo.h"
#include "platform/net/HostAddresses.h"
#include "platform/winhttp/ProxyScriptFunctions.h"
#include "platform/winhttp/WinHttpErrors.h"
#include "tests/support/InjectedHostNames.h"
#include "tests/support/ScopedSeam.h"

namespace platform::winhttp {
namespace {

// Small limits keep the hostile scripts short; each limit is far from the other,
// so that a script that breaks one cannot reach the other first, and well-behaved
// scripts get all the time they need, however loaded the machine is.
ProxyScriptLimits testLimits()
{
    ProxyScriptLimits limits;
    limits.memoryBytes = 4u * 1024u * 1024u;
    limits.runTime = std::chrono::seconds(60);
    return limits;
}

// A 1 MiB cap for the allocation cases, low enough that a doubling string or a growing array hits
// it long before the minute runs out.
ProxyScriptLimits memoryTestLimits()
{
    ProxyScriptLimits limits;
    limits.memoryBytes = 1024u * 1024u;
    limits.runTime = std::chrono::seconds(60);
    return limits;
}

// A 200 ms deadline for the looping cases. Memory stays at ProxyScriptLimits' default, so these
// loops stop on time rather than on memory.
ProxyScriptLimits timeTestLimits()
{
    ProxyScriptLimits limits;
    limits.runTime = std::chrono::milliseconds(200);
    return limits;
}

// Gives the answer, or 'error N: failure' with the numeric code, so a test compares a single text
// for either outcome.
std::string answerOf(const std::string& script, const std::string& url = "http://www.example.test/x",
                     const std::string& host = "www.example.test")
{
    std::string answer;
    std::string failure;
    const std::uint32_t error = evaluateProxyScript(script, url, host, testLimits(), answer, failure);
    return error == 0 ? answer : "error " + std::to_string(error) + ": " + failure;
}

// Answers the result of a PAC expression as text.
std::string valueOf(const std::string& expression)
{
    return answerOf("function FindProxyForURL(url, host) { return String(" + expression + "); }");
}

// Gives the machine these addresses for one test.
class ScopedHostAddress : public qvtest::ScopedSeam<net::HostAddressSource>
{
public:
    // Installs a host address source for as long as this object lives. On every call the lambda
    // copies the given addresses into out and returns 0.
    explicit ScopedHostAddress(std::vector<net::SocketAddress> addresses)
        : ScopedSeam(&net::setHostAddressSourceForTesting, [addresses](std::vector<net::SocketAddress>& out) {
              out = addresses;
              return 0u;
          })
    {
    }
};

net::SocketAddress ipv4Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    // Copying the bytes keeps them in memory in the order a, b, c, d whatever the machine's byte
    // order, so 192, 168, 7, 9 lays out as 192.168.7.9. Building the value with shifts would
    // depend on endianness.
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return net::SocketAddress::fromIpv4(value, 0);
}

TEST(ProxyScriptSandboxTest, AScriptAnswersForTheUrlAndHostItIsGiven)
{
    EXPECT_EQ(answerOf("function FindProxyForURL(url, host) {\n"
                       "  if (host == 'www.example.test' && url.indexOf('/x') > 0) return 'PROXY a.test:8080; SOCKS b.test:1080';\n"
                       "  return 'DIRECT';\n"
                       "}"),
              "PROXY a.test:8080; SOCKS b.test:1080");
    EXPECT_EQ(answerOf("function FindProxyForURL(url, host) { return 'DIRECT'; }", "http://other.test/", "other.test"),
              "DIRECT");
}

TEST(ProxyScriptSandboxTest, HostileAndBrokenScriptsFailCleanly)
{
    struct Case
    {
        const char* name;
        std::string script;
        std::string failure;
        ProxyScriptLimits limits = testLimits();
    };
    const std::vector<Case> cases = {
        {"endless loop", "function FindProxyForURL(u, h) { for (;;) {} }", "time limit exceeded", timeTestLimits()},
        {"loop that catches the stop", "function FindProxyForURL(u, h) { for (;;) { try { for (;;) {} } catch (e) {} } }",
         "time limit exceeded", timeTestLimits()},
        {"endless loop at the top level", "while (true) {}\nfunction FindProxyForURL(u, h) { return 'DIRECT'; }",
         "time limit exceeded", timeTestLimits()},
        {"endless allocation", "function FindProxyForURL(u, h) { var a = []; for (;;) a.push('x' + a.length); }",
         "memory limit exceeded", memoryTestLimits()},
        {"one huge text", "function FindProxyForURL(u, h) { var s = 'x'; for (;;) s = s + s; }", "memory limit exceeded",
         memoryTestLimits()},
        {"host access", "function FindProxyForURL(u, h) { return require('fs').readFileSync('/etc/passwd'); }",
         "ReferenceError: identifier 'require' undefined"},
        {"engine object", "function FindProxyForURL(u, h) { Duktape.gc(); return 'DIRECT'; }",
         "ReferenceError: identifier 'Duktape' undefined"},
        {"thrown error", "function FindProxyForURL(u, h) { throw new Error('no'); }", "Error: no"},
        {"syntax error", "function FindProxyForURL(u, h) { return 'DIRECT'", "SyntaxError"},
        {"no FindProxyForURL", "var x = 1;", "ReferenceError: FindProxyForURL is not a function"},
        {"answer is no text", "function FindProxyForURL(u, h) { return 42; }",
         "TypeError: FindProxyForURL did not answer a text"},
    };
    for (const Case& c : cases) {
        // The answer starts non-empty to prove that a failed evaluation clears it rather than
        // leaving it untouched.
        std::string answer = "left over";
        std::string failure;
        EXPECT_EQ(evaluateProxyScript(c.script, "http://a.test/", "a.test", c.limits, answer, failure),
                  kErrorWinHttpBadAutoProxyScript)
            << c.name;
        // Only a prefix is compared: rfind with position 0 matches c.failure only at the start, so
        // a SyntaxError with a longer message still passes.
        EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << c.name << ": " << failure;
        EXPECT_EQ(answer, "") << c.name;
    }
}

TEST(ProxyScriptSandboxTest, ALoopOfSlowLookupsStopsAtTheDeadline)
{
    // The engine checks its clock only every 256k instructions; lookups check it themselves.
    net::ScopedAddrInfoLookup slowResolver(
        [](const char*, const char*, const net::AddrInfoHints*, std::vector<net::AddrInfoEntry>&) {
            // Each failed lookup costs 2 ms, so the script spends nearly all its time inside
            // dnsResolve and not in script instructions.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return EAI_NONAME;
        });
    std::string answer;
    std::string failure;
    EXPECT_EQ(evaluateProxyScript("function FindProxyForURL(u, h) { for (var i = 0; ; ++i) dnsResolve('n' + i + '.test'); }",
                                  "http://a.test/", "a.test", timeTestLimits(), answer, failure),
              kErrorWinHttpBadAutoProxyScript);
    // The failure must name the deadline exactly, not some other error from the lookups.
    EXPECT_EQ(failure, "time limit exceeded");
}

TEST(ProxyScriptSandboxTest, RunawayBuiltInsStopAtTheDeadlineAndTheNextScriptRuns)
{
    // Built-ins written in C never reach the engine's own time check.
    struct Case
    {
        const char* name;
        std::string body;
    };
    // Each body spends its time inside one native call: join and indexOf over a sparse array of
    // 20000000 elements, and three sorts of 300000 numbers scattered by multiplying by 7919 modulo
    // 300007.
    const std::vector<Case> cases = {
        {"join of a long sparse array", "var a = []; a.length = 20000000; a.join('');"},
        {"indexOf over a long sparse array", "var a = []; a.length = 20000000; a.indexOf(1);"},
        {"sort of many numbers",
         "var a = []; for (var i = 0; i < 300000; ++i) a.push((i * 7919) % 300007); a.sort(); a.sort(); a.sort();"},
    };
    for (const Case& c : cases) {
        std::string answer;
        std::string failure;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(evaluateProxyScript("function FindProxyForURL(u, h) { " + c.body + " return 'DIRECT'; }",
                                      "http://a.test/", "a.test", timeTestLimits(), answer, failure),
                  kErrorWinHttpBadAutoProxyScript)
            << c.name;
        // Two seconds is ten times the 200 ms deadline, so a built-in that ran to the end instead
        // of stopping would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name;
        EXPECT_EQ(failure, "time limit exceeded") << c.name;
        EXPECT_EQ(answer, "") << c.name;
        // A plain script right after the stopped one must still answer, so stopping a built-in
        // leaves nothing that breaks the next evaluation.
        EXPECT_EQ(answerOf("function FindProxyForURL(u, h) { return 'PROXY after.test:80'; }"), "PROXY after.test:80")
            << c.name;
    }
}

TEST(ProxyScriptSandboxTest, ALongShellPatternInAScriptAnswersAtOnce)
{
    std::string answer;
    std::string failure;
    const auto started = std::chrono::steady_clock::now();
    // t doubles from 1 to 262144 characters and p to 16384. Since t has no 'b', '*' + p + 'b'
    // cannot match, and retrying p at every position of t would take billions of comparisons.
    EXPECT_EQ(evaluateProxyScript("function FindProxyForURL(u, h) {\n"
                                  "  var t = 'a', p = 'a';\n"
                                  "  while (t.length < 262144) t += t;\n"
                                  "  while (p.length < 16384) p += p;\n"
                                  "  return String(shExpMatch(t, '*' + p + 'b'));\n"
                                  "}",
                                  "http://a.test/", "a.test", timeTestLimits(), answer, failure),
              0u)
        << failure;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(answer, "false");
}

TEST(ProxyScriptSandboxTest, EachEvaluationStartsFromAFreshHeap)
{
    const std::string script = "var calls = (typeof calls == 'number') ? calls + 1 : 1;\n"
                               "String.prototype.mark = 'set';\n"
                               "function FindProxyForURL(u, h) { return 'calls ' + calls; }";
    // If globals survived, the second run would find calls already a number and answer 'calls 2'.
    EXPECT_EQ(answerOf(script), "calls 1");
    EXPECT_EQ(answerOf(script), "calls 1");
    // The String.prototype.mark set by the earlier runs must be gone in a new evaluation.
    EXPECT_EQ(valueOf("typeof ''.mark"), "undefined");
}

TEST(ProxyScriptSandboxTest, HostNameHelpersFollowTheirStandardMeaning)
{
    struct Case
    {
        std::string expression;
        std::string value;
    };
    // The date and time cases use ranges that cover any moment, such as every weekday or hours 0
    // to 23, so they hold whenever the test runs. dateRange(1995) names a single year and must be
    // false.
    const std::vector<Case> cases = {
        {"isPlainHostName('www')", "true"},
        {"isPlainHostName('www.corp.test')", "false"},
        {"dnsDomainIs('www.corp.test', '.corp.test')", "true"},
        {"dnsDomainIs('www.corp.test', '.other.test')", "false"},
        {"dnsDomainIs('test', '.corp.test')", "false"},
        {"localHostOrDomainIs('www.corp.test', 'www.corp.test')", "true"},
        {"localHostOrDomainIs('www', 'www.corp.test')", "true"},
        {"localHostOrDomainIs('www.other.test', 'www.corp.test')", "false"},
        {"dnsDomainLevels('www')", "0"},
        {"dnsDomainLevels('www.corp.test')", "2"},
        {"shExpMatch('http://www.corp.test/pac', '*.corp.test/*')", "true"},
        {"shExpMatch('www.corp.test', 'www.?orp.*')", "true"},
        {"shExpMatch('www.corp.test', '*.other.*')", "false"},
        {"shExpMatch('', '*')", "true"},
        {"weekdayRange('SUN', 'SAT')", "true"},
        {"weekdayRange('XYZ')", "false"},
        {"dateRange(1, 31)", "true"},
        {"dateRange('JAN', 'DEC', 'GMT')", "true"},
        {"dateRange(1995)", "false"},
        {"timeRange(0, 23)", "true"},
        {"timeRange(0, 0, 0, 23, 59, 59, 'GMT')", "true"},
        {"timeRange('x')", "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(valueOf(c.expression), c.value) << c.expression;
}

TEST(ProxyScriptSandboxTest, AddressHelpersUseTheInjectedLookupAndHostAddress)
{
    qvtest::InjectedHostNames names{{"proxy.corp.test", "10.1.2.3"}};
    ScopedHostAddress host({ipv4Address(127, 0, 0, 1), ipv4Address(192, 168, 7, 9)});
    struct Case
    {
        std::string expression;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"dnsResolve('proxy.corp.test')", "10.1.2.3"},
        {"dnsResolve('missing.corp.test')", "null"},
        {"isResolvable('proxy.corp.test')", "true"},
        {"isResolvable('missing.corp.test')", "false"},
        {"isInNet('proxy.corp.test', '10.1.0.0', '255.255.0.0')", "true"},
        {"isInNet('proxy.corp.test', '10.2.0.0', '255.255.0.0')", "false"},
        {"isInNet('10.1.2.3', '10.1.2.3', '255.255.255.255')", "true"},
        {"isInNet('missing.corp.test', '0.0.0.0', '0.0.0.0')", "false"},
        {"isInNet('10.1.2.3', '10.1.0.0', 'bad mask')", "false"},
        {"myIpAddress()", "192.168.7.9"},
    };
    for (const Case& c : cases) EXPECT_EQ(valueOf(c.expression), c.value) << c.expression;
}

TEST(ProxyScriptSandboxTest, ShellPatternsMatchInLinearTime)
{
    // Backtracking regular expressions take exponential time on this input.
    const std::string text(5000, 'a');
    // With 5000 'a' characters and twelve stars, a backtracking matcher would try the many ways of
    // splitting the text among the stars before failing on the missing 'b'.
    EXPECT_FALSE(shellPatternMatch(text, "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(shellPatternMatch(text + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    // One star before a long literal run: a matcher that retries the run from
    // every text position is quadratic here.
    const std::string longText(262144, 'a');
    const std::string oneStar = "*" + std::string(16384, 'a') + "b";
    EXPECT_FALSE(shellPatternMatch(longText, oneStar));
    EXPECT_TRUE(shellPatternMatch(longText + "b", oneStar));
    // Plain checks: '?' takes exactly one character, the pattern must cover the whole text, and
    // letter case counts.
    EXPECT_TRUE(shellPatternMatch("abc", "a?c"));
    EXPECT_FALSE(shellPatternMatch("abc", "a?"));
    EXPECT_FALSE(shellPatternMatch("ABC", "abc"));
}

}  // namespace
}  // namespace platform::winhttp
