/*
 * Checks that moduleFileName names the running executable, and that moduleFileNameOfAddress finds
 * the file that holds a code address. A function defined here maps to the executable, a libc
 * function maps to an absolute libc path, and a null address gives kErrorModNotFound.
 */
#include "platform/file/ModuleFileName.h"

#include <gnu/libc-version.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace platform::file {
namespace {

// Its body is empty; only its address is used, as a point inside the executable's own code.
void functionInTheExecutable() {}

TEST(ModuleFileNameTest, NamesTheExecutable)
{
    std::string path;
    ASSERT_EQ(moduleFileName(path), win32::kErrorSuccess);
    // canonical resolves the /proc/self/exe link to the real file, so both sides name the same
    // absolute path.
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
}

TEST(ModuleFileNameTest, NamesTheModuleThatHoldsAnAddress)
{
    std::string executable;
    ASSERT_EQ(moduleFileName(executable), win32::kErrorSuccess);
    std::string path;
    ASSERT_EQ(moduleFileNameOfAddress(reinterpret_cast<const void*>(&functionInTheExecutable), path),
              win32::kErrorSuccess);
    EXPECT_EQ(path, executable);

    ASSERT_EQ(moduleFileNameOfAddress(reinterpret_cast<const void*>(&::gnu_get_libc_version), path),
              win32::kErrorSuccess);
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    // rfind with position 0 only tests for a "libc" prefix, so any versioned file name such as
    // libc.so.6 is accepted.
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("libc", 0), 0u) << path;

    EXPECT_EQ(moduleFileNameOfAddress(nullptr, path), win32::kErrorModNotFound);
}

}  // namespace
}  // namespace platform::file
