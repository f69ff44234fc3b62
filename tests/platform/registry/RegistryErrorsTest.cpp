#include "platform/registry/RegistryErrors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform::registry {
namespace {

// The registry functions answer a missing key, no memory and a failed read or
// write as Windows' registry does, and everything else as the shared
// translation.
TEST(RegistryErrorsTest, RefinesTheSharedTranslationForRegistryFunctions)
{
    struct Case {
        int errnoValue;
        Win32Error expected;
    } cases[] = {
        {0, kErrorSuccess},
        {ENOENT, kErrorFileNotFound},
        {ENOTDIR, kErrorFileNotFound},
        {ENOMEM, kErrorOutOfMemory},
        {EIO, kErrorRegistryIoFailed},
        {ECONNRESET, kErrorRegistryIoFailed},  // no Win32 counterpart
        {EACCES, kErrorAccessDenied},
        {ENOSPC, kErrorDiskFull},
        {EMFILE, kErrorTooManyOpenFiles},
        {ENAMETOOLONG, kErrorFilenameTooLong},
        {EBADF, kErrorInvalidHandle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registryErrorFromErrno(c.errnoValue), c.expected) << "errno " << c.errnoValue;
    }
}

}  // namespace
}  // namespace platform::registry
