/*
 * Checks that systemFolder names an existing absolute directory, without a trailing slash and
 * owned by root, that holds a file whose name begins with libc.so.
 */
#include "platform/paths/SystemFolder.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace platform::paths {
namespace {

TEST(SystemFolderTest, IsTheAbsoluteRootOwnedFolderOfTheCLibrary)
{
    const std::filesystem::path& folder = systemFolder();
    ASSERT_TRUE(folder.is_absolute()) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_NE(folder.string().back(), '/');
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u) << "only the administrator may change it";

    bool holdsTheCLibrary = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // rfind from position 0 can only match at the start, so this is a prefix test on each file
        // name.
        holdsTheCLibrary = holdsTheCLibrary || entry.path().filename().string().rfind("libc.so", 0) == 0;
    }
    EXPECT_TRUE(holdsTheCLibrary) << folder;
}

}  // namespace
}  // namespace platform::paths
