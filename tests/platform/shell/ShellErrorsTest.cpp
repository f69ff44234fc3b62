#include "platform/shell/ShellErrors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform::shell {
namespace {

// The folder calls answer a missing folder and a loop of links as the Windows
// folder calls do, and everything else as the shared translation.
TEST(ShellErrorsTest, RefinesTheSharedTranslationForFolderCalls)
{
    struct Case {
        int errnoValue;
        std::uint32_t expected;
    } cases[] = {
        {0, kErrorSuccess},
        {ENOENT, kErrorFileNotFound},
        {ELOOP, kErrorPathNotFound},
        {ENOTDIR, kErrorPathNotFound},
        {EROFS, kErrorAccessDenied},
        {EDQUOT, kErrorDiskFull},
        {ENAMETOOLONG, kErrorFilenameExceedsRange},
        {ECONNRESET, kErrorGenFailure},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shellErrorFromErrno(c.errnoValue), c.expected) << "errno " << c.errnoValue;
    }
}

}  // namespace
}  // namespace platform::shell
