/*
 * Builds packets from a shared payload store and two kinds of header: header objects pushed on the
 * way down, sitting over raw header bytes that are parsed only when popped or peeked. Pop and peek
 * read the most recently pushed header first and fall back to the raw bytes once none are left.
 * The make and append helpers report a bad_alloc as eNoMemory, and hand out or append a packet
 * only when it was fully built.
 */
#include "comm/stack/Packet.h"

#include <new>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::stack {

namespace {

template <class... Args>
int32 newPacket(PacketPtr& out, Args&&... args)
{
    try {
        out = std::make_shared<Packet>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        out.reset();
    }
    return out ? QvError::eNoError : QvError::eNoMemory;
}

int32 appendMade(PacketList& list, int32 made, PacketPtr packet)
{
    // A creation failure is returned as it is, and nothing is appended.
    if (qvFailed(made)) return made;
    try {
        list.push_back(std::move(packet));
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

} // namespace

Packet::Packet(QvMemReader rawHeaders, std::shared_ptr<QvMemStore> payload)
    : _rawHeaders(std::move(rawHeaders)), _payload(std::move(payload))
{
}

uint32 Packet::payloadSize() const
{
    return _payload ? _payload->getSize() : 0;
}

bool Packet::hasHeaders() const
{
    // Raw bytes count as headers while any are left unread.
    return !_headers.empty() || _rawHeaders.getAvailable() > 0;
}

bool Packet::isEmpty() const
{
    return !hasHeaders() && payloadSize() == 0;
}

int32 Packet::pushHeader(const IHeader& header)
{
    std::shared_ptr<IHeader> copy;
    const int32 cloned = header.clone(copy);
    // Any clone failure, or a success without a copy, is reported as eNoMemory. Cloning lets the
    // caller pass a temporary header.
    if (qvFailed(cloned) || !copy) return QvError::eNoMemory;
    try {
        _headers.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 Packet::_readTop(IHeader& header) const
{
    // Called only with pushed headers present. The top header is written into scratch and read
    // back into the caller's header; bytes left over, as when the caller's kind reads fewer, give
    // eBadFormat.
    QvMemStore scratch;
    QvMemWriter writer(scratch);
    const int32 written = _headers.back()->write(writer);
    if (qvFailed(written)) return written;
    QvMemReader reader(scratch);
    const int32 read = header.read(reader);
    if (qvFailed(read)) return read;
    return reader.getAvailable() == 0 ? QvError::eNoError : QvError::eBadFormat;
}

int32 Packet::popHeader(IHeader& header)
{
    if (!_headers.empty()) {
        const int32 read = _readTop(header);
        if (qvFailed(read)) return read;
        // Removed only after a successful read, so a failed pop leaves the header in place.
        _headers.pop_back();
        return QvError::eNoError;
    }
    // Reads from a copy and keeps the moved cursor only on success, so a failed read leaves the
    // raw bytes unconsumed.
    QvMemReader reader = _rawHeaders;
    const int32 read = header.read(reader);
    if (qvFailed(read)) return read;
    _rawHeaders = reader;
    return QvError::eNoError;
}

int32 Packet::peekHeader(IHeader& header) const
{
    if (!_headers.empty()) return _readTop(header);
    QvMemReader reader = _rawHeaders;
    const int32 read = header.read(reader);
    // Raw bytes may continue with further headers, so leftover bytes are not checked here, unlike
    // in the pushed case.
    return qvFailed(read) ? read : QvError::eNoError;
}

int32 Packet::writeHeaders(QvMemWriter& writer) const
{
    // The last pushed header is written first: pushing A then B writes B, A, then the raw bytes.
    for (auto header = _headers.rbegin(); header != _headers.rend(); ++header) {
        const int32 written = (*header)->write(writer);
        if (qvFailed(written)) return written;
    }
    const uint32 rawBytes = _rawHeaders.getAvailable();
    if (rawBytes == 0) return QvError::eNoError;
    QvMemReader raw = _rawHeaders;
    // Copies from a copy of the reader, so the packet's own raw cursor does not move.
    const int32 copied = writer.copyFrom(raw, rawBytes);
    return qvFailed(copied) ? copied : QvError::eNoError;
}

int32 Packet::clone(PacketPtr& out) const
{
    return newPacket(out, *this);
}

int32 makePacket(QvMemReader rawHeaders, std::shared_ptr<QvMemStore> payload, PacketPtr& out)
{
    return newPacket(out, std::move(rawHeaders), std::move(payload));
}

int32 makePacket(std::shared_ptr<QvMemStore> payload, PacketPtr& out)
{
    return newPacket(out, std::move(payload));
}

int32 makePacket(const Packet& headersOf, std::shared_ptr<QvMemStore> payload, PacketPtr& out)
{
    const int32 made = headersOf.clone(out);
    if (qvFailed(made)) return made;
    // Keeps the source's headers but replaces its payload, even with null.
    out->_payload = std::move(payload);
    return QvError::eNoError;
}

int32 makePacket(const IHeader& header, PacketPtr& out)
{
    // Builds a header-only packet with no payload store.
    return makePacket(nullptr, header, out);
}

int32 makePacket(std::shared_ptr<QvMemStore> payload, const IHeader& header, PacketPtr& out)
{
    PacketPtr made;
    const int32 created = newPacket(made, std::move(payload));
    if (qvFailed(created)) return created;
    const int32 pushed = made->pushHeader(header);
    if (qvFailed(pushed)) return pushed;
    // out is set only once the header is in, so on failure it keeps its old value.
    out = std::move(made);
    return QvError::eNoError;
}

int32 appendPacket(PacketList& list, std::shared_ptr<QvMemStore> payload)
{
    PacketPtr packet;
    const int32 made = makePacket(std::move(payload), packet);
    return appendMade(list, made, std::move(packet));
}

int32 appendPacket(PacketList& list, const PacketPtr& headersOf, std::shared_ptr<QvMemStore> payload)
{
    // A null source packet gives eNullPointer, and nothing is appended.
    if (!headersOf) return QvError::eNullPointer;
    PacketPtr packet;
    const int32 made = makePacket(*headersOf, std::move(payload), packet);
    return appendMade(list, made, std::move(packet));
}

int32 appendPacket(PacketList& list, const IHeader& header)
{
    PacketPtr packet;
    const int32 made = makePacket(header, packet);
    return appendMade(list, made, std::move(packet));
}

int32 appendPacket(PacketList& list, std::shared_ptr<QvMemStore> payload, const IHeader& header)
{
    PacketPtr packet;
    const int32 made = makePacket(std::move(payload), header, packet);
    return appendMade(list, made, std::move(packet));
}

int32 makeStore(uint32 capacity, std::shared_ptr<QvMemStore>& out)
{
    try {
        out = std::make_shared<QvMemStore>(capacity);
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 packetWireBytes(const Packet& packet, std::shared_ptr<QvMemStore>& out)
{
    if (!packet.hasHeaders()) {
        // With no headers, the payload store itself is handed out without copying bytes, and it
        // may be null.
        out = packet.payload();
        return QvError::eNoError;
    }
    // Otherwise a fresh store gets the headers and then the payload. On failure, out keeps the
    // partly written store.
    const int32 made = makeStore(0, out);
    if (qvFailed(made)) return made;
    QvMemWriter writer(out);
    int32 code = packet.writeHeaders(writer);
    if (!qvFailed(code) && packet.payloadSize() > 0) {
        code = writer.writeBytes(packet.payload()->getData(), packet.payloadSize());
    }
    return code;
}

uint64 packetBytes(const PacketList& list)
{
    uint64 total = 0;
    for (const PacketPtr& packet : list) {
        // Only payload bytes are counted, not headers, and null entries are skipped.
        if (packet) total += packet->payloadSize();
    }
    return total;
}

} // namespace comm::stack
