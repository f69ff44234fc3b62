/*
 * Tests CrashDumpFile, which creates a dump file that leaves no name in its folder yet stays
 * usable through its handle, writes a dump into it, and maps it into memory. The calls go create,
 * writeDump, getSize, map; each answers a Win32 error code, and calls made before a successful
 * create answer an invalid handle.
 */
#include "platform/crash/CrashDumpFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/crash/CrashDumpReader.h"
#include "tests/support/TemporaryFolder.h"

namespace platform::crash {
namespace {

TEST(CrashDumpFileTest, TheFileLeavesNoNameButKeepsItsDataUntilItGoes)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "wizard_00.dmp";
    { std::ofstream(path) << "an older dump"; }
    CrashDumpFile file;
    ASSERT_EQ(file.create(path.string()), win32::kErrorSuccess);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    // Starts at 1 so that a getSize that never wrote the value would fail the zero check.
    std::uint64_t size = 1;
    ASSERT_EQ(file.getSize(size), win32::kErrorSuccess);
    EXPECT_EQ(size, 0u); // created anew
    ASSERT_EQ(file.writeDump(nullptr), win32::kErrorSuccess);
    ASSERT_EQ(file.getSize(size), win32::kErrorSuccess);

    std::uint8_t* data = nullptr;
    std::size_t mapped = 0;
    // The mapping covers the whole file as sized above, and its bytes must parse as a dump with at
    // least one module.
    ASSERT_EQ(file.map(data, mapped), win32::kErrorSuccess);
    EXPECT_EQ(mapped, size);
    std::string error;
    const auto dump = readCrashDump(data, mapped, &error);
    ASSERT_TRUE(dump.has_value()) << error;
    EXPECT_FALSE(dump->modules.empty());
    // The mapping can be written: the caller wipes the dump after use.
    data[0] = 0;
}

TEST(CrashDumpFileTest, FailuresAnswerWin32Errors)
{
    qvtest::TemporaryFolder folder;
    CrashDumpFile file;
    std::uint8_t* data = nullptr;
    std::size_t mapped = 0;
    std::uint64_t size = 0;
    EXPECT_EQ(file.writeDump(nullptr), win32::kErrorInvalidHandle);
    EXPECT_EQ(file.getSize(size), win32::kErrorInvalidHandle);
    // A missing parent folder answers path-not-found, and the same object can still create a file
    // afterwards.
    EXPECT_EQ(file.create((folder.path() / "missing" / "a.dmp").string()), win32::kErrorPathNotFound);
    ASSERT_EQ(file.create((folder.path() / "empty.dmp").string()), win32::kErrorSuccess);
    EXPECT_EQ(file.map(data, mapped), 1006u); // ERROR_FILE_INVALID: an empty file cannot be mapped
    // After the failed map the output pointer stays null.
    EXPECT_EQ(data, nullptr);
}

} // namespace
} // namespace platform::crash
