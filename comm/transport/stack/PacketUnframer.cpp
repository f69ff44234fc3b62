/*
 * Rebuilds packets from a stream of frames that may be split across, or packed into, incoming
 * packets. A state machine reads each frame's prelude, then its header bytes, then its payload,
 * keeping partial state between calls, and emits a packet when a frame completes. The announced
 * size is checked against the overhead and the limit before any store is made. A failure is
 * sticky: later batches are dropped until reset.
 */
#include "comm/transport/stack/PacketUnframer.h"

#include <algorithm>
#include <new>

#include "comm/logging/Log.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::transport::stack {

namespace {

// What a frame's store holds before its bytes arrive: the size a frame
// announces is the peer's word, so the store grows with what really came.
constexpr uint32 kFirstStoreCapacity = 64 * 1024;

// Moves up to `wanted - store size` bytes from the reader to the store's end.
// The capacity at least doubles when it grows (never past `wanted`), so a large
// frame arriving in small pieces is copied a few times, not once per piece.
int32 fill(QvMemReader& reader, QvMemStore& store, uint32 wanted)
{
    const uint32 count = std::min(wanted - store.getSize(), reader.getAvailable());
    // With nothing to move, the store is left untouched.
    if (count == 0) return QvError::eNoError;
    const uint32 needed = store.getSize() + count;
    if (needed > store.getCapacity()) {
        // Example: with a 64 KiB capacity, 70 KiB needed and 200 KiB wanted, the store grows to
        // 128 KiB, the doubled capacity.
        const uint64 doubled = 2 * static_cast<uint64>(store.getCapacity());
        const int32 reserved =
            store.setCapacity(static_cast<uint32>(std::min<uint64>(wanted, std::max<uint64>(needed, doubled))));
        if (qvFailed(reserved)) return reserved;
    }
    QvMemWriter writer(store);
    int32 code = writer.setPosition(store.getSize());
    if (!qvFailed(code)) code = writer.copyFrom(reader, count);
    return qvFailed(code) ? code : QvError::eNoError;
}

} // namespace

PacketUnframer::PacketUnframer(std::shared_ptr<FramingConfig> config, std::shared_ptr<FramingStats> stats)
    : _config(std::move(config)), _stats(std::move(stats)), _header(_config ? _config->frameType : kNarrowFrame)
{
}

uint32 PacketUnframer::_limit() const
{
    return std::min(_config->maxSize, _header.maxFrameSize());
}

void PacketUnframer::reset()
{
    // Unlike _startFrame, this also clears the sticky failure.
    _failed = false;
    _startFrame();
}

void PacketUnframer::_startFrame()
{
    // Discards any partial frame: the prelude count, the header and payload stores, and the parsed
    // header.
    _state = kPrelude;
    _preludeBytes = 0;
    _headerBytes.reset();
    _headerWanted = 0;
    _payload.reset();
    _payloadWanted = 0;
    _header.reset();
}

int32 PacketUnframer::unframe(const comm::stack::PacketList& packets, comm::stack::PacketList& out)
{
    if (_failed) {
        for (const auto& packet : packets) {
            // After a failure, every non-null packet in a batch is counted as a drop.
            if (packet && _stats) ++_stats->drops;
        }
        return QvError::eBadStatus;
    }
    for (std::size_t index = 0; index < packets.size(); ++index) {
        const auto& packet = packets[index];
        if (!packet) continue;
        int32 code = QvError::eNoError;
        // A packet without payload adds nothing to the stream.
        if (packet->payloadSize() > 0) {
            QvMemReader reader(packet->payload());
            code = _consume(reader, out);
            // Counts the bytes the reader consumed, even when the call failed.
            if (_stats) _stats->bytesRead += reader.getPosition();
        }
        if (qvFailed(code)) {
            _failed = true;
            // The failing packet and every one after it count as drops, while frames completed
            // earlier stay in out.
            for (std::size_t rest = index; rest < packets.size(); ++rest) {
                if (packets[rest] && _stats) ++_stats->drops;
            }
            logging::logResult(code, 3, _tag, u"unframe: failed to unframe one or more packets");
            return code;
        }
    }
    return QvError::eNoError;
}

int32 PacketUnframer::_consume(QvMemReader& reader, comm::stack::PacketList& out)
{
    for (;;) {
        int32 code = QvError::eNoError;
        // Completion is checked before the input runs out, so a frame that ends on the last byte,
        // or one with neither header nor payload, is emitted within this call.
        if (_state == kComplete) {
            code = _complete(out);
        } else if (reader.getAvailable() == 0) {
            return QvError::eNoError;
        } else if (_state == kPrelude) {
            code = _readPrelude(reader);
        } else if (_state == kHeader) {
            code = _readHeader(reader);
        } else {
            code = _readPayload(reader);
        }
        if (qvFailed(code)) return code;
    }
}

int32 PacketUnframer::_readPrelude(QvMemReader& reader)
{
    const uint32 preludeSize = _header.preludeSize();
    // The prelude may arrive over several calls, and its bytes gather in _prelude until it is
    // complete.
    const uint32 count = std::min(preludeSize - _preludeBytes, reader.getAvailable());
    const int32 copied = reader.readBytes(_prelude.data() + _preludeBytes, count);
    if (qvFailed(copied)) return copied;
    _preludeBytes += count;
    if (_preludeBytes < preludeSize) return QvError::eNoError;

    QvMemBlock prelude(_prelude.data(), preludeSize);
    QvMemReader preludeReader(prelude);
    const int32 parsed = _header.read(preludeReader);
    if (qvFailed(parsed)) return parsed;
    // Frames smaller than their own overhead or larger than the limit are rejected before anything
    // is allocated.
    if (_header.size < _header.overhead() || _header.size > _limit()) {
        logging::log(3, _tag, u"_readPrelude: bad packet size %u", _header.size);
        return QvError::eBadFormat;
    }
    // An explicit header's store begins with the prelude bytes themselves, so it wants headerSize
    // plus the prelude size.
    _headerWanted = _header.headerSize + (_header.isExplicit() ? preludeSize : 0);
    if (_headerWanted > 0) {
        const int32 made = comm::stack::makeStore(_headerWanted, _headerBytes);
        if (qvFailed(made)) return made;
        if (_header.isExplicit()) {
            const QvResult kept = _headerBytes->write(_prelude.data(), preludeSize, 0);
            if (kept.failed()) return kept.getCode();
        }
        _state = kHeader;
    }
    _payloadWanted = _header.payloadSize();
    if (_payloadWanted > 0) {
        // The payload store starts at no more than 64 KiB, and fill grows it as bytes arrive.
        const int32 made = comm::stack::makeStore(std::min(_payloadWanted, kFirstStoreCapacity), _payload);
        if (qvFailed(made)) return made;
        // When header bytes are wanted, they are read before the payload.
        if (_state != kHeader) _state = kPayload;
    }
    // A frame with neither header nor payload completes from its prelude alone.
    if (_headerWanted == 0 && _payloadWanted == 0) _state = kComplete;
    return QvError::eNoError;
}

int32 PacketUnframer::_readHeader(QvMemReader& reader)
{
    const int32 code = fill(reader, *_headerBytes, _headerWanted);
    if (qvFailed(code)) return code;
    if (_headerBytes->getSize() == _headerWanted) _state = _payloadWanted > 0 ? kPayload : kComplete;
    return QvError::eNoError;
}

int32 PacketUnframer::_readPayload(QvMemReader& reader)
{
    const int32 code = fill(reader, *_payload, _payloadWanted);
    if (qvFailed(code)) return code;
    if (_payload->getSize() == _payloadWanted) _state = kComplete;
    return QvError::eNoError;
}

int32 PacketUnframer::_complete(comm::stack::PacketList& out)
{
    QvMemReader rawHeaders;
    // Without header bytes, the packet gets an empty reader.
    if (_headerBytes) rawHeaders = QvMemReader(std::shared_ptr<QvMemBlock>(_headerBytes));
    comm::stack::PacketPtr packet;
    int32 code = comm::stack::makePacket(std::move(rawHeaders), std::move(_payload), packet);
    if (!qvFailed(code)) {
        try {
            out.push_back(std::move(packet));
        } catch (const std::bad_alloc&) {
            code = QvError::eNoMemory;
        }
    }
    // On failure the state stays kComplete, and unframe then marks the unframer as failed.
    if (qvFailed(code)) return code;
    if (_stats) ++_stats->framesRead;
    _startFrame();
    return QvError::eNoError;
}

} // namespace comm::transport::stack
