/*
 * Formats the caller's file, line and function as location text, then appends it to the target's
 * message together with the cause's code, that code's name and the cause's message.
 */
#include "wizard/lib/Impl/WizResultCause.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"

void appendCause(QvResult& target, const QvResult& cause, const char* file, int32 line, const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    target.appendMessage(u"because of (%d) \"%s\" in %s\n\t%s", cause.getCode(), QvResult::getCodeName(cause.getCode()),
                         location.getText(), cause.getMessage());
}
