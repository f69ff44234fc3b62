#pragma once
// The Linux edge of the Win32 error numbers: the one table where errno values
// become the error that the same failure leaves on Windows.

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::win32 {

// 0 stays 0. ENOENT and ENOTDIR give ERROR_PATH_NOT_FOUND (3): on its own an
// errno cannot tell a missing file from a missing folder, so callers that know
// the file itself is missing answer ERROR_FILE_NOT_FOUND (2). EEXIST gives
// ERROR_ALREADY_EXISTS (183); CreateFile's CREATE_NEW answers ERROR_FILE_EXISTS
// (80) at its call. EACCES, EPERM, EROFS and EISDIR give ERROR_ACCESS_DENIED (5);
// an errno without a Win32 counterpart gives ERROR_GEN_FAILURE (31). Areas whose
// Windows calls answer otherwise (a registry function, a crash dump write)
// refine this answer at their call, never with a table of their own.
Win32Error win32ErrorFromErrno(int errnoValue);

}  // namespace platform::win32
