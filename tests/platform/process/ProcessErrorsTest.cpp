#include "platform/process/ProcessErrors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform::process {
namespace {

// The process calls answer as CreateProcess and OpenProcess do where those
// differ from the shared translation, and as it does everywhere else.
TEST(ProcessErrorsTest, RefinesTheSharedTranslationForProcessCalls)
{
    struct Case {
        int errnoValue;
        std::uint32_t expected;
    } cases[] = {
        {0, kErrorSuccess},
        {ENOENT, kErrorFileNotFound},       // the program is missing
        {EAGAIN, kErrorNotEnoughMemory},    // fork: no room for another process
        {ESRCH, kErrorInvalidParameter},    // OpenProcess of no such process
        {ENOTDIR, kErrorPathNotFound},
        {EACCES, kErrorAccessDenied},
        {ENOEXEC, kErrorBadExeFormat},
        {E2BIG, kErrorInvalidParameter},
        {ENAMETOOLONG, kErrorFilenameExceedsRange},
        {ELOOP, kErrorCantResolveFilename},
        {ECONNRESET, kErrorGenFailure},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(processErrorFromErrno(c.errnoValue), c.expected) << "errno " << c.errnoValue;
    }
}

}  // namespace
}  // namespace platform::process
