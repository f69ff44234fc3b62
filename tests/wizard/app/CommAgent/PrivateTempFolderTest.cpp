/*
 * Tests getPrivateTempFolder with TMPDIR pointed at a fresh temporary folder, where the expected
 * folder is TMPDIR/morvane-<effective uid>. When nothing is there, the folder is created with mode
 * 0700 and returned with a trailing slash, and a repeat call returns it again without a warning.
 * When a bad entry already holds that name, the function instead returns a new private directory
 * whose name starts with that name plus "-". It warns exactly once, even across calls, and writes
 * nothing through a planted link.
 */
#include "wizard/app/CommAgent/PrivateTempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"

namespace private_temp_folder_test {
namespace {

namespace fs = std::filesystem;

class PrivateTempFolderTest : public ::testing::Test
{
protected:
    // Builds the expected name from the effective uid, the same way the cases below do.
    std::string named() const { return (_temporary.path() / ("morvane-" + std::to_string(::geteuid()))).string(); }

    std::string folder()
    {
        QvString text;
        EXPECT_TRUE(getPrivateTempFolder(text).succeeded());
        return qvtest::utf8(text);
    }

    qvtest::TemporaryFolder _temporary;
    // Declared after _temporary so that it can use that folder's path; members are destroyed in
    // reverse order, so TMPDIR is restored before the folder goes away.
    qvtest::ScopedEnvironmentVariable _tmpdir{"TMPDIR", _temporary.path().string()};
};

TEST_F(PrivateTempFolderTest, MakesTheUsersFolderClosedToOthers)
{
    // Under umask 022 a directory made with full permissions would come out 0755, so the 0700
    // check below needs the function to narrow the mode itself.
    const mode_t previousMask = ::umask(022);
    qvtest::LogCapture log;
    EXPECT_EQ(folder(), named() + "/");
    struct stat status{};
    // lstat rather than stat, so a symbolic link at this name is reported as a link and not as its
    // target.
    ASSERT_EQ(::lstat(named().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Found again as it is.
    EXPECT_EQ(folder(), named() + "/");
    EXPECT_EQ(log.countStartingWith(2, u"The private temporary folder is not usable"), 0u);
    ::umask(previousMask);
}

TEST_F(PrivateTempFolderTest, AFolderOthersCanReachOrALinkIsReplacedByAFreshOne)
{
    struct Case
    {
        const char* what;
        void (*plant)(const std::string& named, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"open to others",
         [](const std::string& named, const fs::path&) {
             fs::create_directory(named);
             ::chmod(named.c_str(), 0755);
         }},
        {"a link to a private folder",
         [](const std::string& named, const fs::path& elsewhere) {
             fs::create_directory(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             fs::create_directory_symlink(elsewhere, named);
         }},
        {"a file", [](const std::string& named, const fs::path&) { std::ofstream(named) << "x"; }},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and TMPDIR, so a replacement made in one case cannot be
        // found by the next.
        const qvtest::TemporaryFolder temporary;
        const qvtest::ScopedEnvironmentVariable tmpdir("TMPDIR", temporary.path().string());
        const std::string plantedName = (temporary.path() / ("morvane-" + std::to_string(::geteuid()))).string();
        c.plant(plantedName, temporary.path() / "elsewhere");
        qvtest::LogCapture log;

        const std::string first = folder();
        // rfind at position 0 is a prefix test; for uid 1000 it accepts ".../morvane-1000-"
        // followed by anything.
        EXPECT_EQ(first.rfind(plantedName + "-", 0), 0u) << c.what << ": " << first;
        struct stat status{};
        ASSERT_EQ(::lstat(first.c_str(), &status), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << c.what;
        // Masks the group and other permission bits; all of them must be clear.
        EXPECT_EQ(status.st_mode & 077, 0u) << c.what;
        EXPECT_EQ(log.countStartingWith(2, u"The private temporary folder is not usable"), 1u) << c.what;
        // Every part of the program gets the same folder, warned about once.
        EXPECT_EQ(folder(), first) << c.what;
        EXPECT_EQ(log.countStartingWith(2, u"The private temporary folder is not usable"), 1u) << c.what;
        // Nothing went through the link.
        const fs::path elsewhere = temporary.path() / "elsewhere";
        // Holds both when elsewhere was never created, as in the cases without a link, and when it
        // exists but stayed empty.
        EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere)) << c.what;
    }
}

} // namespace
} // namespace private_temp_folder_test
