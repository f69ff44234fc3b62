/*
 * Reads a gateway's join answer into a ConnectResponse whose method and version were preset from
 * the request. Methods 3 and 4 go to parseHttpJoinAnswer; anything else is a binary frame. That
 * frame is read through a second reader bounded to the frame's declared length, so no field can
 * read past it. Afterwards the outer reader skips the whole frame.
 */
#include "comm/session/rpc/ConnectResponse.h"

#include "comm/session/rpc/JoinHttpForms.h"
#include "runtime/Shared/Memory/QvMemReader.h"

namespace comm::session::rpc {

namespace {

constexpr uint16 kLengthFieldSize = 2;

int32 readTicket(QvMemReader& frame, ConnectResponse& response)
{
    uint16 count = 0;
    int32 code = frame.readUInt16(&count);
    if (qvFailed(code)) return code;
    // The count is checked against the frame's remaining bytes before the ticket store is resized.
    if (count > frame.getAvailable()) return QvError::eEnd;
    code = response.ticket.resize(count);
    if (!qvFailed(code) && count > 0) code = frame.readBytes(response.ticket.getData(), count);
    return code;
}

// The fields after the length, read inside the frame.
int32 readFields(QvMemReader& frame, ConnectResponse& response)
{
    uint8 byte = 0;
    int32 code = QvError::eNoError;
    if (response.protocolVersion > kMarkedJoinVersion) {
        code = frame.readByte(&byte);
        if (qvFailed(code)) return code;
        if (byte != kJoinMarker) return QvError::eBadProtocol;
    }
    // Taken from the preset version before the frame's own version overwrites it. The preset alone
    // therefore decides whether a marker and a result code are expected.
    const bool marked = response.protocolVersion > kMarkedJoinVersion;
    code = frame.readUInt16(&response.protocolVersion);
    if (!qvFailed(code)) code = frame.readByte(&byte);
    if (qvFailed(code)) return code;
    response.method = byte;
    if (marked) {
        uint32 result = 0;
        code = frame.readUInt32(&result);
        if (qvFailed(code)) return code;
        response.resultCode = static_cast<int32>(result);
    }
    code = frame.readString(response.ticketName);
    if (qvFailed(code)) return code;
    // Method 1 answers carry a ticket after the name; method 2 answers carry only the name.
    if (response.method == kBinaryJoin) {
        code = readTicket(frame, response);
    } else if (response.method != kBinaryRejoin) {
        code = QvError::eInvalidType;
    }
    uint16 trailer = 0;
    if (!qvFailed(code)) code = frame.readUInt16(&trailer);
    return code;
}

int32 parseBinary(QvMemReader& reader, ConnectResponse& response)
{
    // Versions 1 to 10 have no binary answer; version 0 is still read.
    if (response.protocolVersion >= 1 && response.protocolVersion <= kSilentJoinVersion) return QvError::eNoError;
    uint16 length = 0;
    const int32 code = reader.readUInt16(&length, false);
    if (qvFailed(code)) return code;
    // The length counts its own two bytes. A length of 0 or 1 fails, and so does 13 when only 10
    // bytes are available.
    if (length < kLengthFieldSize || length > reader.getAvailable()) return QvError::eVerifyFailed;
    // A window over the frame alone, at the frame's place in the block.
    const auto start = static_cast<uint32>(reader.getCurrentPointer() - reader.getBlock()->getData());
    // The frame reader starts at the length field itself, so it skips those two bytes before the
    // fields.
    QvMemReader frame(reader.getBlock(), start, start + length);
    frame.skip(kLengthFieldSize);
    const int32 read = readFields(frame, response);
    if (qvFailed(read)) return read;
    // The outer reader moves past the whole frame, even if the fields ended before its length.
    return reader.skip(length);
}

} // namespace

int32 ConnectResponse::parse(QvMemReader& reader)
{
    if (method == kHttpHello || method == kHttpJoin) return parseHttpJoinAnswer(reader, *this);
    return parseBinary(reader, *this);
}

} // namespace comm::session::rpc
