#include "comm/transport/stack/FragmentationHeader.h"

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::transport::stack {

namespace {

constexpr uint8 kFragmentBit = 0x01;
constexpr uint8 kLastBit = 0x02;

} // namespace

int32 FragmentationHeader::write(QvMemWriter& writer) const
{
    // Each flag sets its own bit independently, so a whole packet writes 0x00 whatever the other
    // field holds.
    return writer.writeByte(static_cast<uint8>((fragment ? kFragmentBit : 0) | (last ? kLastBit : 0)));
}

int32 FragmentationHeader::read(QvMemReader& reader)
{
    uint8 flags = 0;
    const int32 read = reader.readByte(&flags);
    // On a failed read both flags keep their previous values.
    if (qvFailed(read)) return read;
    // Each bit is tested alone: a byte of 0x06 reads as fragment false and last true.
    fragment = (flags & kFragmentBit) != 0;
    last = (flags & kLastBit) != 0;
    return QvError::eNoError;
}

int32 FragmentationHeader::clone(std::shared_ptr<comm::stack::IHeader>& out) const
{
    return comm::stack::cloneHeader(*this, out);
}

} // namespace comm::transport::stack
