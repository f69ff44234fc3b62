#include "platform/winhttp/ProxyScriptCompileCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/winhttp/ProxyScriptEngine.h"
#include "tests/platform/winhttp/ProxyScriptEvaluation.h"

namespace platform::winhttp {
namespace {

using Outcome = scripttest::ScriptOutcome;

Outcome evaluate(const std::string& script, ProxyScriptCompileCache& compiled, std::size_t memoryBytes = 4u << 20)
{
    return scripttest::evaluateScript(script, compiled, memoryBytes);
}

TEST(ProxyScriptCompileCacheTest, AScriptLoadedFromItsKeptBytecodeAnswersAsWhenCompiled)
{
    const std::vector<std::string> scripts = {
        // Top-level declarations land on the global object; a named function
        // expression sees its own name; closures keep their scope.
        "var base = 'PROXY ';\n"
        "var count = (function next(n) { return n > 2 ? n : next(n + 1); })(0);\n"
        "function make(p) { return function () { return base + p + count; }; }\n"
        "function FindProxyForURL(u, h) { return make(h + ':')() + ' ' + typeof this.base; }",
        // Where an error was thrown: the file name and line survive.
        "function FindProxyForURL(u, h) {\n"
        "  try { null.x; } catch (e) { return e.fileName + ':' + e.lineNumber + ' ' + e.name; }\n"
        "}",
        // Strict code stays strict.
        "'use strict';\nfunction FindProxyForURL(u, h) { undeclared = 1; return 'DIRECT'; }",
        // An error of the top level, and an answer that is no text.
        "throw new RangeError('at the top');\nfunction FindProxyForURL(u, h) { return 'DIRECT'; }",
        "function FindProxyForURL(u, h) { return 42; }",
        // The helpers.
        "function FindProxyForURL(u, h) {\n"
        "  return [dnsDomainIs(h, '.test'), shExpMatch(u, 'http://*/x'), isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0'),\n"
        "          dnsDomainLevels('a.b.c'), isResolvable(h)].join(',');\n"
        "}",
    };
    for (const std::string& script : scripts) {
        ProxyScriptCompileCache compiled;
        const Outcome first = evaluate(script, compiled);
        ASSERT_NE(compiled.find(script, 4u << 20), nullptr) << script;
        EXPECT_EQ(evaluate(script, compiled), first) << script;
        ProxyScriptCompileCache none;
        EXPECT_EQ(evaluate(script, none), first) << script;
    }
    ProxyScriptCompileCache compiled;
    EXPECT_EQ(evaluate(scripts[1], compiled), (Outcome{0, "proxy.pac:2 TypeError"}));
    EXPECT_EQ(evaluate(scripts[1], compiled), (Outcome{0, "proxy.pac:2 TypeError"}));
}

TEST(ProxyScriptCompileCacheTest, EveryEvaluationOfAKeptScriptStartsFromAFreshHeap)
{
    const std::string script = "var calls = (typeof calls == 'number') ? calls + 1 : 1;\n"
                               "String.prototype.mark = (String.prototype.mark || '') + 'x';\n"
                               "function FindProxyForURL(u, h) { return 'calls ' + calls + ' ' + ''.mark; }";
    ProxyScriptCompileCache compiled;
    for (int run = 0; run < 3; ++run) EXPECT_EQ(evaluate(script, compiled), (Outcome{0, "calls 1 x"}));
}

TEST(ProxyScriptCompileCacheTest, OnlyTheSameTextUnderTheSameCapIsLoaded)
{
    ProxyScriptCompileCache compiled;
    const std::string script = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
    evaluate(script, compiled, 4u << 20);
    EXPECT_NE(compiled.find(script, 4u << 20), nullptr);
    EXPECT_EQ(compiled.find(script, 2u << 20), nullptr);
    EXPECT_EQ(compiled.find(script + " ", 4u << 20), nullptr);

    // A script that does not compile keeps nothing and fails alike each time.
    const std::string broken = "function FindProxyForURL(u, h) { return 'DIRECT'";
    const Outcome failed = evaluate(broken, compiled);
    EXPECT_EQ(failed.error, 12166u);
    EXPECT_EQ(failed.text.rfind("SyntaxError", 0), 0u) << failed.text;
    EXPECT_EQ(compiled.find(broken, 4u << 20), nullptr);
    EXPECT_EQ(evaluate(broken, compiled), failed);

    // The limits hold for a kept script as for a compiled one.
    const std::string greedy = "function FindProxyForURL(u, h) { var a = []; for (;;) a.push('x' + a.length); }";
    for (int run = 0; run < 2; ++run) EXPECT_EQ(evaluate(greedy, compiled, 1u << 20), (Outcome{12166, "memory limit exceeded"}));

    // Longer scripts than the bound are not kept.
    const std::string huge = std::string(ProxyScriptCompileCache::kMaxScriptBytes, ' ') + script;
    compiled.keep(huge, 4u << 20, "bytecode");
    EXPECT_EQ(compiled.find(huge, 4u << 20), nullptr);
}

}  // namespace
}  // namespace platform::winhttp
