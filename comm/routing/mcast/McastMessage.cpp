/*
 * Writes and reads the header every multicast message begins with. Writing reserves the header's
 * full size at once, then writes field by field and stops at the first failure; reading checks the
 * type before anything else and hands the body bits back to the caller. A packet has no body, so
 * reading one is just the header.
 */
#include "comm/routing/mcast/McastMessage.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::routing::mcast {

int32 McastMessage::writeHeader(QvMemWriter& writer, uint8 bodyFlags) const
{
    // Only the two body bits pass from the caller; the extra bit is derived from extra's value.
    const uint8 flags = static_cast<uint8>((bodyFlags & (kFlagFirstPart | kFlagSecondPart)) | (hasExtra() ? kFlagExtra : 0));
    // 18 bytes = type 1 + flags 1 + id 4 + stream 4 + stamp 8; 26 adds the 8-byte extra.
    int32 code = writer.reserve(hasExtra() ? 26 : 18);
    if (code == QvError::eNoError) code = writer.writeByte(type());
    if (code == QvError::eNoError) code = writer.writeByte(flags);
    if (code == QvError::eNoError) code = writer.writeUInt32(id);
    if (code == QvError::eNoError) code = writer.writeUInt32(streamId);
    if (code == QvError::eNoError) code = writer.writeUInt64(stamp);
    if (code == QvError::eNoError && hasExtra()) code = writer.writeUInt64(extra);
    return code;
}

int32 McastMessage::readHeader(QvMemReader& reader, uint8& flags)
{
    uint8 wireType = 0;
    int32 code = reader.readByte(&wireType);
    if (code != QvError::eNoError) return code;
    // The type is checked after one byte, so a message of another kind stops before any field is
    // overwritten.
    if (wireType != type()) return QvError::eBadProtocol;
    if ((code = reader.readByte(&flags)) != QvError::eNoError) return code;
    if ((code = reader.readUInt32(&id)) != QvError::eNoError) return code;
    if ((code = reader.readUInt32(&streamId)) != QvError::eNoError) return code;
    if ((code = reader.readUInt64(&stamp)) != QvError::eNoError) return code;
    // Reset so that a header without the extra bit leaves 0 instead of a value from an earlier
    // read.
    extra = 0;
    if (flags & kFlagExtra) code = reader.readUInt64(&extra);
    return code;
}

int32 McastPacket::read(QvMemReader& reader)
{
    // The body bits are read but unused, since a packet carries no body.
    uint8 flags = 0;
    return readHeader(reader, flags);
}

} // namespace comm::routing::mcast
