/*
 * Helpers shared by the HTTP stages. They write a string as UTF-8, relabel a lower-layer failure
 * as an HTTP error with an added message, and parse a decimal port strictly.
 */
#include "sockets/JHttp/JHttpUtil.h"

#include <vector>

#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jhttp {

QvResult JHttpUtil::writeUtf8(const QvString& text, QvMemWriter& writer)
{
    if (text.getLength() == 0) return QvResult(QvError::eNoError);
    const uint32 needed = text.utf8Length(false);
    // At least one byte is allocated, so data() points to storage even when the UTF-8 length is 0.
    std::vector<char> bytes(needed == 0 ? 1 : needed);
    uint32 written = 0;
    QvResult result = text.toUTF8(bytes.data(), static_cast<uint32>(bytes.size()), &written, false);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    const int32 code = writer.writeBytes(bytes.data(), written);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult JHttpUtil::httpFailure(const QvResult& cause, const QvChar* text)
{
    QvResult failure(cause);
    // Only the code changes; the cause's messages are kept, and the text is appended to them.
    failure.setCode(QvNetworkError::eHTTPError);
    failure.appendMessage(u"%s", text);
    return failure;
}

bool JHttpUtil::parsePort(const QvString& text, uint16& port)
{
    const uint32 length = text.getLength();
    // More than five digits can never be a port, and this limit also keeps value far from
    // overflowing.
    if (length == 0 || length > 5) return false;
    uint32 value = 0;
    for (uint32 i = 0; i < length; ++i) {
        const QvChar c = text[static_cast<int32>(i)];
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<uint32>(c - u'0');
    }
    // Rejects 0 and anything above 65535, such as "99999"; leading zeros pass, so "080" gives 80.
    if (value < 1 || value > 65535) return false;
    port = static_cast<uint16>(value);
    return true;
}

} // namespace sockets::jhttp
