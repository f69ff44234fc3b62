#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/winhttp/ProxyScriptCompileCache.h"
#include "platform/winhttp/ProxyScriptEngine.h"
#include "tests/platform/winhttp/ProxyScriptEvaluation.h"

namespace platform::winhttp {
namespace {

// The answer of script, or its failure text.
std::string outcomeOf(const std::string& script, std::size_t memoryBytes = 16u << 20)
{
    ProxyScriptCompileCache compiled;
    const scripttest::ScriptOutcome outcome = scripttest::evaluateScript(script, compiled, memoryBytes);
    return outcome.error == 0 ? outcome.text : "failed: " + outcome.text;
}

// Every evaluation starts from the heap as it was before any script: what a
// script changes, grows or breaks is gone for the next one.
TEST(ProxyScriptEngineTest, NothingAScriptDidReachesTheNext)
{
    const std::string probe =
        "function FindProxyForURL(u, h) {\n"
        "  return [typeof big, typeof Object.prototype.toString, [1, 2].join('-'), typeof dnsDomainIs,\n"
        "          dnsDomainIs('a.test', '.test'), String.prototype.substring === ''.substring].join(' ');\n"
        "}";
    const std::string expected = "undefined function 1-2 function true true";
    ASSERT_EQ(outcomeOf(probe), expected);

    // Large blocks (a long text, a big array) and broken built-ins and helpers.
    EXPECT_EQ(outcomeOf("var big = new Array(20000).join('x'); var list = [];\n"
                        "for (var i = 0; i < 500; ++i) list.push(big + i);\n"
                        "delete Object.prototype.toString; Array.prototype.join = null;\n"
                        "dnsDomainIs = 1; String.prototype.substring = function () { return 'no'; };\n"
                        "function FindProxyForURL(u, h) { return 'DIRECT ' + list.length; }"),
              "DIRECT 500");
    EXPECT_EQ(outcomeOf(probe), expected);
    // One that runs out of memory, and one that throws half way.
    EXPECT_EQ(outcomeOf("var s = 'x'; for (;;) s += s;\nfunction FindProxyForURL(u, h) { return ''; }"),
              "failed: memory limit exceeded");
    EXPECT_EQ(outcomeOf("Math.max = 0; throw new Error('half way');"), "failed: Error: half way");
    EXPECT_EQ(outcomeOf(probe), expected);
}

TEST(ProxyScriptEngineTest, MathRandomDoesNotRepeatFromOneEvaluationToTheNext)
{
    const std::string script = "function FindProxyForURL(u, h) { return String(Math.random()); }";
    std::set<std::string> draws;
    for (int i = 0; i < 20; ++i) {
        const std::string draw = outcomeOf(script);
        ASSERT_EQ(draw.rfind("0.", 0), 0u) << draw;
        draws.insert(draw);
    }
    EXPECT_EQ(draws.size(), 20u);
}

// A cap the engine's own set-up does not fit in fails as making the heap under
// it did, and takes nothing from the evaluations after it.
TEST(ProxyScriptEngineTest, ACapBelowTheSetUpHeapFailsAndTheNextEvaluationRuns)
{
    const std::string script = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
    EXPECT_EQ(outcomeOf(script, 0), "failed: memory limit exceeded");
    EXPECT_EQ(outcomeOf(script, 16u * 1024u), "failed: memory limit exceeded");
    EXPECT_EQ(outcomeOf(script), "DIRECT");
}

// Each thread has a fresh heap of its own.
TEST(ProxyScriptEngineTest, ThreadsEvaluateAtOnce)
{
    std::string answers[4];
    {
        std::jthread threads[4];
        for (int t = 0; t < 4; ++t) {
            threads[t] = std::jthread([&answers, t] {
                const std::string script = "var n = " + std::to_string(t) +
                                           "; function FindProxyForURL(u, h) { return 'PROXY p' + n + ':8080'; }";
                for (int i = 0; i < 50; ++i) answers[t] = outcomeOf(script);
            });
        }
    }
    for (int t = 0; t < 4; ++t) EXPECT_EQ(answers[t], "PROXY p" + std::to_string(t) + ":8080");
}

struct HelperCase
{
    std::string expression;
    std::string value;
    std::string prelude = {};
};

// The host-name helpers answer ASCII texts natively and every other argument
// through their scripted forms; the answers (and what the scripted forms'
// conversions do) are those the scripted forms alone gave.
TEST(ProxyScriptEngineTest, HostNameHelpersAnswerEveryKindOfArgumentAsTheirScriptedForms)
{
    const std::string counted = "var n = 0; var o = { toString: function () { ++n; return 'www.corp.test'; } };";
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
        // The helpers are the engine's own: a script that replaces the built-ins
        // they once used does not change their answer for a text.
        {"dnsDomainIs('a.test', '.test')", "true", "String.prototype.substring = function () { return 'x'; };"},
        // Extra arguments are ignored; the helpers keep their arity.
        {"dnsDomainIs('a.test', '.test', 'x') + ' ' + dnsDomainIs.length", "true 2"},
        {"isPlainHostName.length + ' ' + localHostOrDomainIs.length + ' ' + dnsDomainLevels.length", "1 2 1"},
    };
    for (const HelperCase& c : cases) EXPECT_EQ(outcomeOf(c.prelude + "\nfunction FindProxyForURL(u, h) { return String(" + c.expression + "); }"), c.value) << c.expression;
}

}  // namespace
}  // namespace platform::winhttp
