/*
 * Checks that win32ErrorFromErrno maps each errno to the Win32 code of the same failure, including
 * several errno values that share one code, such as ENOENT and ENOTDIR both giving 3, and zero
 * giving zero.
 */
#include "platform/win32/Win32ErrorFromErrno.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform::win32 {
namespace {

TEST(Win32ErrorFromErrnoTest, TranslatesErrnoToTheWin32ErrorOfTheSameFailure)
{
    struct Case {
        int errnoValue;
        Win32Error win32Error;
    } cases[] = {
        {0, 0},           {ENOENT, 3},    {ENOTDIR, 3},       {EMFILE, 4},   {ENFILE, 4},
        {EACCES, 5},      {EPERM, 5},     {EROFS, 5},         {EISDIR, 5},   {EBADF, 6},
        {ENOMEM, 8},      {EXDEV, 17},    {ETXTBSY, 32},      {ENOSYS, 50},  {EOPNOTSUPP, 50},
        {EEXIST, 183},    {EINVAL, 87},   {ENOSPC, 112},      {EDQUOT, 112}, {ENOTEMPTY, 145},
        {EBUSY, 170},     {ENAMETOOLONG, 206}, {EFBIG, 223},  {EFAULT, 998}, {EIO, 1117},
        {ELOOP, 1921},    {E2BIG, 87},    {ENOEXEC, 193},     {ELIBBAD, 193},
        {ECONNRESET, 31},  // no Win32 file counterpart
    };
    for (const Case& c : cases) {
        // The errno number is streamed so that a failing row can be told apart from the others.
        EXPECT_EQ(win32ErrorFromErrno(c.errnoValue), c.win32Error) << "errno " << c.errnoValue;
    }
}

}  // namespace
}  // namespace platform::win32
