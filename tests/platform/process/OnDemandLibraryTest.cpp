// A system library loaded when first needed: only by a full path, its symbols
// bound by name, and each failure logged with what is lost.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/process/OnDemandLibrary.h"
#include "tests/support/RecordedDiagnostics.h"

namespace on_demand_library_test {

using platform::process::OnDemandLibrary;

// The full path of the C library that this test program has mapped.
std::string cLibraryPath()
{
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&::strlen), &info), 0);
    return info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(OnDemandLibraryTest, ALibraryAtItsFullPathGivesItsFunctionsAndVariables)
{
    const qvtest::RecordedDiagnostics log;
    const std::string path = cLibraryPath();
    ASSERT_TRUE(path.starts_with('/')) << path;
    const OnDemandLibrary library(path.c_str(), "The C library");
    ASSERT_TRUE(library.loaded());

    decltype(::strlen)* length = nullptr;
    ASSERT_TRUE(library.bind(length, "strlen"));
    EXPECT_EQ(length("four"), 4u);
    // A variable's address (the program's own copy of environ may differ from the library's).
    char*** environment = nullptr;
    EXPECT_TRUE(library.bind(environment, "environ"));
    EXPECT_NE(environment, nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST(OnDemandLibraryTest, EachFailureIsLoggedWithTheFeatureLostAndBindsNothing)
{
    struct Case
    {
        std::string path;
        const char* symbol;
        std::string expectedLine;
    };
    const std::string cLibrary = cLibraryPath();
    const std::vector<Case> cases = {
        {"/nonexistent/libmissing.so.1", "strlen",
         "3 Reading is unavailable: /nonexistent/libmissing.so.1: cannot open shared object file"},
        // A bare name would make dlopen search the library path: refused, even where it would be found.
        {"libc.so.6", "strlen", "3 Reading is unavailable: not a full path: libc.so.6"},
        {cLibrary, "no_such_function_anywhere",
         "3 Reading is unavailable: " + cLibrary + ": undefined symbol: no_such_function_anywhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const qvtest::RecordedDiagnostics log;
        const OnDemandLibrary library(c.path.c_str(), "Reading");
        decltype(::strlen)* length = reinterpret_cast<decltype(::strlen)*>(&::strlen);
        EXPECT_FALSE(library.bind(length, c.symbol));
        EXPECT_EQ(length, nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].starts_with(c.expectedLine)) << log.lines[0];
    }
}

}  // namespace on_demand_library_test
