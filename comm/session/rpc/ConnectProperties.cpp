/*
 * Writes a join request into a memory writer in the form its method picks. Methods 1 and 2 build
 * the binary frame here, and methods 3 and 4 go to writeHttpJoinRequest. The binary frame begins
 * with a zero length placeholder and then adds its fields. The writer then seeks back to patch in
 * the real length and returns to the end.
 */
#include "comm/session/rpc/ConnectProperties.h"

#include <limits>

#include "comm/session/rpc/JoinHttpForms.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvUTF8String.h"

namespace comm::session::rpc {

namespace {

// The largest value a 16-bit length field can hold (65535). It bounds both the ticket and the
// whole binary frame.
constexpr uint32 kMaxFrame = std::numeric_limits<uint16>::max();

int32 writeRejoinFields(const ConnectProperties& request, QvMemWriter& writer)
{
    const uint32 ticketSize = request.ticket.getSize();
    // Checked before anything is written, so an oversized ticket adds no bytes. A 16-byte ticket
    // writes the name, then 16, then the 16 bytes.
    if (ticketSize > kMaxFrame) return QvError::eTooMany;
    int32 code = writer.writeString(request.ticketName);
    if (!qvFailed(code)) code = writer.writeUInt16(static_cast<uint16>(ticketSize));
    if (!qvFailed(code) && ticketSize > 0) code = writer.writeBytes(request.ticket.getData(), ticketSize);
    return code;
}

int32 writeBinaryRequest(const ConnectProperties& request, QvMemWriter& writer)
{
    // Versions up to 10 have no binary form: the call succeeds with nothing written.
    if (request.protocolVersion <= kSilentJoinVersion) return QvError::eNoError;
    const uint32 start = writer.getPosition();
    int32 code = writer.writeUInt16(0);
    // Version 13 gets no marker; version 14 does.
    if (!qvFailed(code) && request.protocolVersion > kMarkedJoinVersion) code = writer.writeByte(kJoinMarker);
    if (!qvFailed(code)) code = writer.writeUInt16(request.protocolVersion);
    if (!qvFailed(code)) code = writer.writeByte(static_cast<uint8>(request.method & 0xFF));
    if (!qvFailed(code)) code = writer.writeUInt32(request.neighborId);
    if (!qvFailed(code)) code = writer.writeByte(static_cast<uint8>(request.joinFlags & 0xFF));
    if (!qvFailed(code) && request.method == kBinaryRejoin) code = writeRejoinFields(request, writer);
    if (!qvFailed(code)) code = writer.writeUInt16(0);
    if (qvFailed(code)) return code;

    const uint32 end = writer.getPosition();
    // The length counts from the placeholder, so it includes itself and the trailer. A version 14
    // join without rejoin fields is 2+1+2+1+4+1+2 = 13 bytes.
    if (end - start > kMaxFrame) return QvError::eTooMany;
    code = writer.setPosition(start);
    if (!qvFailed(code)) code = writer.writeUInt16(static_cast<uint16>(end - start));
    if (!qvFailed(code)) code = writer.setPosition(end);
    return code;
}

} // namespace

int32 ConnectProperties::serialize(QvMemWriter& writer) const
{
    // Stays eInvalidType for any method outside 1 to 4.
    int32 code = QvError::eInvalidType;
    switch (method) {
    case kBinaryJoin:
    case kBinaryRejoin: code = writeBinaryRequest(*this, writer); break;
    case kHttpHello:
    case kHttpJoin: code = writeHttpJoinRequest(*this, writer); break;
    default: break;
    }
    return qvFailed(code) ? code : QvError::eNoError;
}

} // namespace comm::session::rpc
