/*
 * Writes and reads exactly as many bytes as the vector holds. An empty vector returns 2000 without
 * touching the writer or reader.
 */
#include "tests/support/comm/BytesHeader.h"

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace qvtest {

int32 BytesHeader::write(QvMemWriter& writer) const
{
    return bytes.empty() ? 2000 : writer.writeBytes(bytes.data(), static_cast<uint32>(bytes.size()));
}

int32 BytesHeader::read(QvMemReader& reader)
{
    // The vector's current size sets how many bytes are read.
    return bytes.empty() ? 2000 : reader.readBytes(bytes.data(), static_cast<uint32>(bytes.size()));
}

int32 BytesHeader::clone(std::shared_ptr<comm::stack::IHeader>& out) const
{
    return comm::stack::cloneHeader(*this, out);
}

} // namespace qvtest
