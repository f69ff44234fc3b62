/*
 * Builds failure results from the thread's last WinSock error, so it must be called right after
 * the failed socket call, before another call sets that error.
 */
#include "sockets/JScheduler/JSocketErrorText.h"

#include "platform/net/WinSockLastError.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jscheduler {

const QvChar* socketErrorWord(int32 winSockCode)
{
    return winSockCode == 0 ? u"no error" : u"Socket error";
}

QvResult socketErrorResult(int32 code, const QvChar* text, const char* file, int32 line, const char* function)
{
    // Read once at the start, so the word and the number come from the same value.
    const int32 winSockCode = platform::net::wsaGetLastError();
    QvString message;
    // A null or empty text drops the brackets, giving "Socket error, err=<code> in <location>"
    // instead of "<text>[Socket error, err=<code>] in <location>".
    if (text != nullptr && text[0] != 0) {
        message.format(u"%s[%s, err=%d]", text, socketErrorWord(winSockCode), winSockCode);
    } else {
        message.format(u"%s, err=%d", socketErrorWord(winSockCode), winSockCode);
    }
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(code, u"%s in %s", message.getText(), location.getText());
}

} // namespace sockets::jscheduler
