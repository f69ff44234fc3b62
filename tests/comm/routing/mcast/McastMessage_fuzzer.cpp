// libFuzzer target for the multicast readers: any bytes end in a message or a
// failure code; an epoch read keeps its sets sorted and apart, and what is read
// is written back to bytes that read the same.
#include <cstdint>
#include <cstdlib>

#include "comm/routing/mcast/Epoch.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace {

using namespace comm::routing::mcast;

bool sortedAndUnique(const IdSet& set)
{
    const auto& ids = set.ids();
    for (size_t index = 1; index < ids.size(); ++index)
        if (ids[index - 1] >= ids[index]) return false;
    return true;
}

template <typename Message>
void roundTrip(const Message& message)
{
    QvMemStore store;
    QvMemWriter writer(store);
    if (message.write(writer) != QvError::eNoError) std::abort();
    QvMemReader reader(store);
    Message again;
    if (again.read(reader) != QvError::eNoError || reader.getAvailable() != 0) std::abort();
    if (again.id != message.id || again.extra != message.extra) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    QvMemStore bytes;
    if (size > 0) bytes.write(data, static_cast<uint32>(size), 0);

    QvMemReader epochReader(bytes);
    Epoch epoch;
    if (epoch.read(epochReader) == QvError::eNoError) {
        if (!sortedAndUnique(epoch.a) || !sortedAndUnique(epoch.b) || !intersect(epoch.a, epoch.b).empty()) std::abort();
        roundTrip(epoch);
    }
    QvMemReader deltaReader(bytes);
    EpochDelta delta;
    if (delta.read(deltaReader) == QvError::eNoError) {
        EpochPtr applied;
        Epoch base;
        base.id = delta.reference;
        base.streamId = delta.streamId;
        if (applyDelta(base, delta, applied) != QvError::eNoError) std::abort();
        roundTrip(delta);
    }
    QvMemReader packetReader(bytes);
    McastPacket packet;
    if (packet.read(packetReader) == QvError::eNoError) roundTrip(packet);
    return 0;
}
