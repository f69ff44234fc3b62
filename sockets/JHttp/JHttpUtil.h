#pragma once
// Small helpers of the HTTP client shared by the request, the stages and the decoder.

#include "runtime/Shared/Code/QvResult.h"

class QvMemWriter;
class QvString;

namespace sockets::jhttp {

class JHttpUtil
{
public:
    // The text's UTF-8 bytes, without terminator or length prefix.
    static QvResult writeUtf8(const QvString& text, QvMemWriter& writer);
    // eHTTPError (4004) with the text appended to the lower layer's message.
    static QvResult httpFailure(const QvResult& cause, const QvChar* text);
    // A port text of decimal digits only, 1 to 65535; false otherwise.
    static bool parsePort(const QvString& text, uint16& port);
};

} // namespace sockets::jhttp
