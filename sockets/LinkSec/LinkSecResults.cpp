/*
 * Builds results that carry a "## SLS " line with the caller's file, line and function, added
 * either to a copy of an existing result or to a new result made from a bare code.
 */
#include "sockets/LinkSec/LinkSecResults.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"

namespace linksec {

QvResult withLocation(const QvResult& result, const char* file, int32 line, const char* function)
{
    QvResult located(result);
    const QvString location = QvDebug::locationText(file, line, function);
    located.appendMessage(u"%s %s", u"## SLS ", location.getText());
    return located;
}

QvResult failureAt(int32 code, const char* file, int32 line, const char* function)
{
    return withLocation(QvResult(code), file, line, function);
}

} // namespace linksec
