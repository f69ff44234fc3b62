/*
 * Serializes the multiplexer link-id headers: one byte for the protocol mux, and two 32-bit words
 * for the channel mux.
 */
#include "comm/transport/stack/MuxHeaders.h"

#include "comm/transport/stack/ChannelId.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::transport::stack {

int32 ProtocolMuxHeader::write(QvMemWriter& writer) const
{
    return writer.writeByte(_id);
}

int32 ProtocolMuxHeader::read(QvMemReader& reader)
{
    return reader.readByte(&_id);
}

int32 ProtocolMuxHeader::clone(std::shared_ptr<comm::stack::IHeader>& out) const
{
    return comm::stack::cloneHeader(*this, out);
}

// The id is split into its halves once, here; getId joins them back together.
ChannelMuxHeader::ChannelMuxHeader(int64 id) : _first(channelFirst(id)), _second(channelSecond(id)) {}

int32 ChannelMuxHeader::write(QvMemWriter& writer) const
{
    const int32 written = writer.writeUInt32(static_cast<uint32>(_first));
    if (qvFailed(written)) return written;
    // The second word is written only after the first one succeeded.
    return writer.writeUInt32(static_cast<uint32>(_second));
}

int32 ChannelMuxHeader::read(QvMemReader& reader)
{
    uint32 first = 0;
    uint32 second = 0;
    const int32 readFirst = reader.readUInt32(&first);
    if (qvFailed(readFirst)) return readFirst;
    const int32 readSecond = reader.readUInt32(&second);
    if (qvFailed(readSecond)) return readSecond;
    // The fields change only after both words were read, so a short read leaves the header as it
    // was; the casts keep the bit pattern.
    _first = static_cast<int32>(first);
    _second = static_cast<int32>(second);
    return QvError::eNoError;
}

int32 ChannelMuxHeader::clone(std::shared_ptr<comm::stack::IHeader>& out) const
{
    return comm::stack::cloneHeader(*this, out);
}

int64 ChannelMuxHeader::getId() const
{
    return channelLinkId(_first, _second);
}

} // namespace comm::transport::stack
