#pragma once
// The failures of the file layer, made the same way by QvFile, QvFileSpec,
// QvDirectory and QvFileFind.

#include "runtime/Shared/Code/QvResult.h"

namespace QvFileResults {

// QvResult::fromWin32Error for the named call, with "Error returned at <location>".
QvResult win32CallFailed(const QvChar* callName, uint32 win32Error, const char* file, int32 line,
                         const char* function);

// eBadParameter "Parameter check "<expression>" failed at <location>."
QvResult parameterCheckFailed(const char* expression, const char* file, int32 line, const char* function);

} // namespace QvFileResults

#define QV_FILE_CALL_FAILED(callName, win32Error) \
    QvFileResults::win32CallFailed(callName, win32Error, QV_LOCATION)

#define QV_FILE_CHECK_PARAMETER(expression)                                                   \
    do {                                                                                      \
        if (!(expression)) return QvFileResults::parameterCheckFailed(#expression, QV_LOCATION); \
    } while (0)
