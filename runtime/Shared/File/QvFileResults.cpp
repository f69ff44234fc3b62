/*
 * Builds the two failure results returned by the QV_FILE_CALL_FAILED and QV_FILE_CHECK_PARAMETER
 * macros, each tagged with the caller's file, line and function.
 */
#include "runtime/Shared/File/QvFileResults.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"

namespace QvFileResults {

QvResult win32CallFailed(const QvChar* callName, uint32 win32Error, const char* file, int32 line,
                         const char* function)
{
    // The Win32 code is turned into a result first and then wrapped, so the returned-at location
    // is added on top of that result's own message.
    return QvResult::errorReturned(QvResult::fromWin32Error(callName, static_cast<int32>(win32Error)), file, line,
                                   function);
}

QvResult parameterCheckFailed(const char* expression, const char* file, int32 line, const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    const QvString text = QvDebug::widenFunctionName(expression);
    return QvResult(QvError::eBadParameter, u"Parameter check \"%s\" failed at %s.", text.getText(),
                    location.getText());
}

} // namespace QvFileResults
