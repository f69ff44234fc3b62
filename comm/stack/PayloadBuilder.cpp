/*
 * Keeps one store, made lazily with the default capacity, and appends packet payloads or reader
 * bytes at its current end; take hands the store out and puts a fresh one in its place.
 */
#include "comm/stack/PayloadBuilder.h"

#include <algorithm>

#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::stack {

int32 PayloadBuilder::_ensureStore()
{
    return _store ? QvError::eNoError : makeStore(_defaultCapacity, _store);
}

int32 PayloadBuilder::append(const PacketList& packets)
{
    const int32 ready = _ensureStore();
    if (qvFailed(ready)) return ready;
    // Summed in 64 bits: a size of 0xFFFFFFF0 plus 0x20 payload bytes answers 2011 instead of
    // wrapping.
    const uint64 total = uint64{_store->getSize()} + packetBytes(packets);
    if (total > 0xFFFFFFFFu) return QvError::eTooMany;
    if (_store->getCapacity() < total) {
        const int32 reserved = _store->setCapacity(static_cast<uint32>(total));
        if (qvFailed(reserved)) return reserved;
    }
    QvMemWriter writer(*_store, 0);
    // Starting at the current size keeps the bytes of earlier appends.
    writer.setPosition(_store->getSize());
    for (const PacketPtr& packet : packets) {
        // payloadSize is 0 without a store, so payload() is dereferenced only when one exists.
        if (!packet || packet->payloadSize() == 0) continue;
        const int32 written = writer.writeBytes(packet->payload()->getData(), packet->payloadSize());
        if (qvFailed(written)) return written;
    }
    return QvError::eNoError;
}

int32 PayloadBuilder::append(QvMemReader& reader, uint32 count)
{
    const int32 ready = _ensureStore();
    if (qvFailed(ready)) return ready;
    // A count of 100 with 40 bytes available copies 40.
    const uint32 available = std::min(count, reader.getAvailable());
    if (available == 0) return QvError::eNoError;
    QvMemWriter writer(*_store, 0);
    writer.setPosition(_store->getSize());
    const int32 copied = writer.copyFrom(reader, available);
    return qvFailed(copied) ? copied : QvError::eNoError;
}

int32 PayloadBuilder::take(std::shared_ptr<QvMemStore>& out)
{
    const int32 ready = _ensureStore();
    if (qvFailed(ready)) return ready;
    std::shared_ptr<QvMemStore> fresh;
    // Made before the swap, so on failure the builder keeps its filled store and out is untouched.
    const int32 made = makeStore(_defaultCapacity, fresh);
    if (qvFailed(made)) return made;
    out = std::move(_store);
    _store = std::move(fresh);
    return QvError::eNoError;
}

int32 PayloadBuilder::clear()
{
    if (!_store) return makeStore(_defaultCapacity, _store);
    return _store->resize(0);
}

} // namespace comm::stack
