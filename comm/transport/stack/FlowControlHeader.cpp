/*
 * Writes and reads the flow-control header: a 16-bit data field followed by a 16-bit
 * acknowledgement count.
 */
#include "comm/transport/stack/FlowControlHeader.h"

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::transport::stack {

int32 FlowControlHeader::write(QvMemWriter& writer) const
{
    // In deprecated form the field carries the payload length, else it is 1 for data; with data
    // and length 300, it writes 300 when deprecated and 1 otherwise, and no data writes 0.
    const uint16 dataField = !hasData ? 0 : deprecated ? payloadLength : 1;
    const int32 written = writer.writeUInt16(dataField);
    if (qvFailed(written)) return written;
    return writer.writeUInt16(acknowledgements);
}

int32 FlowControlHeader::read(QvMemReader& reader)
{
    uint16 dataField = 0;
    const int32 read = reader.readUInt16(&dataField);
    if (qvFailed(read)) return read;
    const int32 acked = reader.readUInt16(&acknowledgements);
    if (qvFailed(acked)) return acked;
    // deprecated must match the writer's, since the field's meaning depends on it; a deprecated
    // payload of length zero reads back as no data.
    if (deprecated) {
        hasData = dataField != 0;
        payloadLength = dataField;
    } else {
        // Only bit 0 counts; other bits of the field are ignored.
        hasData = (dataField & 1) != 0;
    }
    return QvError::eNoError;
}

int32 FlowControlHeader::clone(std::shared_ptr<comm::stack::IHeader>& out) const
{
    return comm::stack::cloneHeader(*this, out);
}

} // namespace comm::transport::stack
