#include "comm/transport/stack/FramingHeader.h"

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::transport::stack {

int32 FramingHeader::write(QvMemWriter& writer) const
{
    // Example: narrow framing with a size of 70000 writes 4464, so narrow frames must stay within
    // maxFrameSize.
    const int32 sized = isNarrow() ? writer.writeUInt16(static_cast<uint16>(size & 0xFFFFu))
                                   : writer.writeUInt32(size);
    if (qvFailed(sized)) return sized;
    return writer.writeByte(headerSize);
}

int32 FramingHeader::read(QvMemReader& reader)
{
    // The width comes from the frame type, never from the data: both ends need the same type, or
    // every later byte is misread.
    if (isNarrow()) {
        uint16 narrow = 0;
        const int32 sized = reader.readUInt16(&narrow);
        if (qvFailed(sized)) return sized;
        size = narrow;
    } else {
        const int32 sized = reader.readUInt32(&size);
        if (qvFailed(sized)) return sized;
    }
    // The header size byte comes last, in the same order as write.
    return reader.readByte(&headerSize);
}

int32 FramingHeader::clone(std::shared_ptr<comm::stack::IHeader>& out) const
{
    return comm::stack::cloneHeader(*this, out);
}

} // namespace comm::transport::stack
