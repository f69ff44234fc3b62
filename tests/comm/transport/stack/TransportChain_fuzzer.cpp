// libFuzzer target for the receiving side of a transport chain (unframer,
// keep-alive, protocol mux, flow control, channel mux and fragmentation): any
// byte stream, cut at arbitrary points, is read without a crash, no packet
// reaches a channel beyond what the settings allow, and no channel holds more
// pending pieces, or reassembly bytes, than its limits. Nor does the chain hold
// more than its layers' partial frames and packets, however long the stream
// runs and whatever sizes its headers announce: the heap, once the delivered
// packets are let go, stays within a bound of the settings and of the bytes
// received so far. The first input byte picks the settings (bit 0: the layers'
// defaults or an endpoint's) and the second seeds the cuts; the rest is the
// stream.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "comm/transport/stack/ChannelId.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/comm/CommTestEnvironment.h"
#include "tests/support/comm/ThreadHarness.h"
#include "tests/support/comm/TransportChain.h"

namespace {

qvtest::ThreadHarness& harness()
{
    qvtest::openCommProvidersOnce();
    static qvtest::ThreadHarness* const instance = new qvtest::ThreadHarness();
    if (!instance->ready()) std::abort();
    return *instance;
}

uint64 largestDelivery(const qvtest::TransportSettings& settings)
{
    const uint64 frame = settings.framing->frameType == 0 ? 0xFFFFu : settings.framing->maxSize;
    return std::max<uint64>(frame, settings.fragmentation->maxPacket);
}

// What other threads and the allocator's own books may add meanwhile.
constexpr size_t kHeapMargin = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1 << 20) return 0;
    qvtest::ThreadHarness& thread = harness();
    const qvtest::TransportSettings settings = (data[0] & 1) != 0
                                                   ? qvtest::TransportSettings::of(thread.config()->transport)
                                                   : qvtest::TransportSettings::defaults();
    const std::vector<int64> channels = {comm::transport::stack::channelLinkId(0, 1),
                                         comm::transport::stack::channelLinkId(1, -1)};
    {
        std::unique_ptr<qvtest::TransportChain> chain;
        if (qvtest::TransportChain::build(settings, channels, chain) != 2000) std::abort();
        std::minstd_rand cuts(data[1]);
        const uint64 largest = largestDelivery(settings);
        // Each layer holds at most a partial frame or packet of its own, each channel's
        // fragmentation one packet; never more than twice the bytes that came in.
        const size_t baseline = qvtest::heapBytesInUse();
        const uint64 layersHold = (4 + channels.size()) * largest;
        size_t offset = 2;
        while (offset < size) {
            const size_t piece = std::min<size_t>(size - offset, 1 + cuts() % 64);
            chain->receive(std::vector<uint8>(data + offset, data + offset + piece));
            chain->send();
            offset += piece;
            for (const auto& [id, fragmentation] : chain->fragmentation) {
                if (fragmentation->pendingPieces() > fragmentation->maxPieces() ||
                    fragmentation->pendingCapacity() > settings.fragmentation->maxPacket)
                    std::abort();
            }
            for (auto& [id, top] : chain->tops) {
                for (const auto& batch : top->pushes) {
                    for (const auto& packet : batch) {
                        if (packet && packet->payloadSize() > largest) std::abort();
                    }
                }
                top->pushes.clear();
            }
            const size_t inUse = qvtest::heapBytesInUse();
            const uint64 held = inUse > baseline ? inUse - baseline : 0;
            if (held > kHeapMargin + std::min<uint64>(layersHold, 2 * (offset - 2))) std::abort();
        }
    }
    // Lets the cancelled keep-alive timer leave the schedule.
    thread.advanceSeconds(4);
    return 0;
}
