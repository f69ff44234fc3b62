#include "comm/io/crypto/CryptoBuffers.h"

#include <algorithm>

#include "comm/logging/Log.h"
#include "comm/stack/PayloadBuilder.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::crypto {

namespace cs = comm::stack;

namespace {

int32 coalesce(const cs::PacketList& packets, const logging::ILogPrefix& tag, std::shared_ptr<QvMemStore>& out)
{
    cs::PayloadBuilder builder(kCoalesceCapacity);
    int32 code = QvError::eNoError;
    for (const cs::PacketPtr& packet : packets) {
        if (!packet || qvFailed(code)) continue;
        std::shared_ptr<QvMemStore> bytes;
        code = cs::packetWireBytes(*packet, bytes);
        if (!qvFailed(code) && bytes && bytes->getSize() > 0) {
            QvMemReader reader(*bytes);
            code = builder.append(reader, bytes->getSize());
        }
    }
    if (!qvFailed(code)) code = builder.take(out);
    if (qvFailed(code)) {
        logging::logResult(code, 3, tag, u"_coalescePackets: failed to coalesce %d packets",
                           static_cast<int32>(packets.size()));
        return code;
    }
    return out ? QvError::eNoError : QvError::eNullPointer;
}

} // namespace

int32 prepareBuffers(const cs::PacketList& packets, bool coalesceThem, const logging::ILogPrefix& tag, Buffers& out)
{
    out.clear();
    const auto present = std::count_if(packets.begin(), packets.end(), [](const cs::PacketPtr& p) { return p != nullptr; });
    if (present == 0) return QvError::eNoError;
    if (coalesceThem && present > 1) {
        std::shared_ptr<QvMemStore> joined;
        const int32 code = coalesce(packets, tag, joined);
        if (!qvFailed(code)) out.push_back(std::move(joined));
        return code;
    }
    for (const cs::PacketPtr& packet : packets) {
        if (!packet) continue;
        std::shared_ptr<QvMemStore> bytes;
        const int32 code = cs::packetWireBytes(*packet, bytes);
        if (qvFailed(code)) return code;
        if (bytes && bytes->getSize() > 0) out.push_back(std::move(bytes));
    }
    return QvError::eNoError;
}

int32 appendBuffer(cs::PacketList& list, std::shared_ptr<QvMemStore> store)
{
    if (!store || store->getSize() == 0) return QvError::eNoError;
    return cs::appendPacket(list, std::move(store));
}

int32 makeOutputStore(uint64 capacity, std::shared_ptr<QvMemStore>& out)
{
    return cs::makeStore(static_cast<uint32>(std::min<uint64>(capacity, 0xFFFFFFFFu)), out);
}

} // namespace comm::io::crypto
