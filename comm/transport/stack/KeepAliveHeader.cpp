/*
 * Writes and reads the optional keep-alive marker byte, peeking before taking it so a data packet
 * without a marker loses none of its payload.
 */
#include "comm/transport/stack/KeepAliveHeader.h"

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::transport::stack {

int32 KeepAliveHeader::write(QvMemWriter& writer) const
{
    if (!_explicit) return QvError::eNoError;
    if (!isValid()) return QvError::eBadProtocol;
    return writer.writeByte(_marker);
}

int32 KeepAliveHeader::read(QvMemReader& reader)
{
    uint8 byte = 0;
    // The byte is only peeked here; skip(1) below consumes it once it is known to be a marker.
    const int32 read = reader.readByte(&byte, false);
    if (qvFailed(read)) return read;
    _marker = byte;
    // Without the explicit flag, a non-0xFF byte starts the payload and stays unread.
    if (byte != kKeepAliveMarker && !_explicit) return QvError::eNoError;
    if (!isValid()) return QvError::eBadProtocol;
    return reader.skip(1);
}

int32 KeepAliveHeader::clone(std::shared_ptr<comm::stack::IHeader>& out) const
{
    return comm::stack::cloneHeader(*this, out);
}

} // namespace comm::transport::stack
