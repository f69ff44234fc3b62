#pragma once
// A filter that passes a socket's bytes through a packet processor: writes are
// protected into a pending store and passed on as far as the next filter takes them;
// reads take raw bytes from the next filter and serve what the processor makes of
// them. Read, write, flush and pending data are its own; the rest passes on.
//
// Results: write answers eNoError with the whole length once the protected bytes were
// passed on (all, some or none of them: the rest stays pending), and eTimeout (2024)
// with nothing taken while bytes of an earlier write are still pending. read answers
// eNoError with the bytes served, eTimeout when more raw bytes are needed, eEnd (2014)
// once the stream ended and nothing is left to serve. Without a next filter every
// transfer answers eNotInitialized (2007) "No forwarding filter".

#include <memory>
#include <vector>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JScheduler/IPacketProcessor.h"
#include "sockets/JScheduler/JSocketFilter.h"

namespace sockets::jscheduler {

class JSocketPacketFilter : public JSocketFilter
{
public:
    // The capacity of the raw, plain and pending stores.
    static constexpr uint32 kStoreCapacity = 4096;

    // The processor reads and writes; firstRawInput is processed before anything is
    // read from the next filter (bytes a handshake left behind).
    JSocketPacketFilter(std::shared_ptr<IPacketProcessor> processor, const std::vector<uint8>& firstRawInput);

    QvResult write(const uint8* bytes, uint32 length, uint32& count) override;
    QvResult read(uint8* buffer, uint32 length, uint32& count) override;
    // Passes pending bytes on (QvNetworkStatus eFlushAll, eFlushSome or eFlushNone), or
    // eFlushAll when none are pending.
    QvResult flush() override;
    // QvStatus::eYes while protected bytes wait to be passed on, else eNo.
    int32 hasPendingData() override;

private:
    // The pending bytes from `sent` on to the next filter: eFlushAll, eFlushSome or
    // eFlushNone, or a failure of the next filter.
    QvResult _passOnPending();
    // Moves plain bytes into buffer from count on; count grows by what was served.
    void _servePlain(uint8* buffer, uint32 length, uint32& count);
    // Processes rawIn into plainIn; eEnd sets _ended and counts as success.
    QvResult _processRaw();
    static QvResult _noForwardingFilter();

    std::shared_ptr<IPacketProcessor> _processor;
    QvMemStore _rawIn{kStoreCapacity};
    QvMemStore _plainIn{kStoreCapacity};
    uint32 _plainServed = 0;
    bool _ended = false;
    QvMemStore _pendingOut{kStoreCapacity};
    uint32 _sent = 0;
};

} // namespace sockets::jscheduler
