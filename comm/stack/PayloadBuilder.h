#pragma once
// Fills one payload store from packets or readers, then hands it out and starts a
// fresh one with the default capacity.

#include <memory>

#include "comm/stack/Packet.h"

namespace comm::stack {

class PayloadBuilder
{
public:
    explicit PayloadBuilder(uint32 defaultCapacity = 0) : _defaultCapacity(defaultCapacity) {}

    // Appends the payloads of the list's packets in order, the capacity first
    // raised to the total when smaller: 2000, or the first failure (2004, or
    // 2011 when the total passes the 32-bit range).
    int32 append(const PacketList& packets);
    // Appends at most `count` bytes from the reader: 2000, or the failure.
    int32 append(QvMemReader& reader, uint32 count);
    // The filled store (made when none); a fresh store with the default capacity
    // takes its place: 2000, or 2004.
    int32 take(std::shared_ptr<QvMemStore>& out);
    // Size 0, or a fresh store when there is none: 2000, or 2004.
    int32 clear();

    uint32 size() const { return _store ? _store->getSize() : 0; }

private:
    int32 _ensureStore();

    std::shared_ptr<QvMemStore> _store;
    uint32 _defaultCapacity;
};

} // namespace comm::stack
