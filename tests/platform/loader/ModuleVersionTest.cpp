/*
 * Checks moduleFileVersion, which reports a module's version as two 32-bit halves. The executable
 * answers to an empty name, its full path, or its bare file name in upper case, and each gives the
 * same version. Other modules answer false and have both halves zeroed.
 */
#include "platform/loader/ModuleVersion.h"

#include <gtest/gtest.h>

#include <cctype>

#include "platform/process/ProcessEntry.h"

namespace platform::loader {
namespace {

TEST(ModuleVersionTest, TheExecutableCarriesTheProgramVersion)
{
    const std::string path = process::currentExecutablePath();
    ASSERT_FALSE(path.empty());
    // If the path has no "/", rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // kept.
    std::string upperName = path.substr(path.rfind('/') + 1);
    for (char& c : upperName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    for (const std::string& name : {std::string(), path, upperName}) {
        std::uint32_t ms = 0;
        std::uint32_t ls = 0;
        EXPECT_TRUE(moduleFileVersion(name, ms, ls)) << name;
        EXPECT_EQ(ms, 0x00080000u);
        EXPECT_EQ(ls, 0x00310000u);
    }
}

TEST(ModuleVersionTest, OtherModulesHaveNoVersion)
{
    for (const char* name : {"kernel32.dll", "libc.so.6", "/usr/bin/env"}) {
        // Both halves start at 7, so the test can see that a failed call clears them.
        std::uint32_t ms = 7;
        std::uint32_t ls = 7;
        EXPECT_FALSE(moduleFileVersion(name, ms, ls)) << name;
        EXPECT_EQ(ms, 0u);
        EXPECT_EQ(ls, 0u);
    }
}

} // namespace
} // namespace platform::loader
