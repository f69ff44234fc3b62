/*
 * Packs a batch of packets into as few output buffers as the limit allows, framing each packet in
 * place at the end of the current buffer. A frame that pushes a partly filled buffer past the
 * limit is moved to a new buffer, and a buffer that reaches the limit is emitted at once. A packet
 * that fails is cut back off its buffer and counted as a drop while the rest carry on. The first
 * failure code is kept and returned.
 */
#include "comm/transport/stack/PacketFramer.h"

#include <algorithm>

#include "comm/logging/Log.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::transport::stack {

namespace {

// The header size is stored in one byte (see _framePacket), so 255 is the largest value it can
// hold.
constexpr uint32 kMaxHeaderBytes = 255;

int32 newBuffer(uint64 capacity, std::shared_ptr<QvMemStore>& out)
{
    // Callers pass at most the limit, so the narrowing cast keeps the value.
    return comm::stack::makeStore(static_cast<uint32>(capacity), out);
}

} // namespace

PacketFramer::PacketFramer(std::shared_ptr<FramingConfig> config, std::shared_ptr<FramingStats> stats)
    : _config(std::move(config)), _stats(std::move(stats)), _header(_config ? _config->frameType : kNarrowFrame)
{
}

uint32 PacketFramer::_limit() const
{
    return std::min(_config->maxSize, _header.maxFrameSize());
}

int32 PacketFramer::frame(const comm::stack::PacketList& packets, comm::stack::PacketList& out)
{
    const uint32 limit = _limit();
    uint64 remainingBytes = comm::stack::packetBytes(packets);
    uint64 remainingPackets = 0;
    for (const auto& packet : packets) remainingPackets += packet ? 1 : 0;

    std::shared_ptr<QvMemStore> buffer;
    int32 first = QvError::eNoError;
    // Appends the current buffer, keeps the first failure, and clears the buffer so the next
    // packet opens a fresh one.
    auto emit = [&out, &buffer, &first]() {
        const int32 appended = comm::stack::appendPacket(out, std::move(buffer));
        if (qvFailed(appended) && first == QvError::eNoError) first = appended;
        buffer.reset();
    };
    for (const auto& packet : packets) {
        if (!packet) continue;
        const uint32 payloadSize = packet->payloadSize();
        // This estimates the space for this packet and all after it. Example: a limit of 1000 with
        // payloads of 100 and 200 gives min(1000, 300 + 2 * 255) = 810 for the first packet.
        const uint64 wanted = std::min<uint64>(limit, remainingBytes + kMaxHeaderBytes * remainingPackets);
        remainingBytes -= payloadSize;
        --remainingPackets;
        if (!buffer) {
            const int32 made = newBuffer(wanted, buffer);
            if (qvFailed(made)) {
                if (first == QvError::eNoError) first = made;
                if (_stats) ++_stats->drops;
                // The packet is dropped, and the next packet tries again with a new buffer.
                continue;
            }
        }
        const uint32 before = buffer->getSize();
        QvMemWriter writer(*buffer);
        int32 code = writer.setPosition(before);
        if (!qvFailed(code)) code = _framePacket(*packet, writer, limit);
        if (qvFailed(code)) {
            if (_stats) ++_stats->drops;
            // The partial frame is cut off, so the buffer holds only whole frames.
            buffer->resize(before);
            logging::logResult(code, 3, _tag, u"_framePacket: failed to frame packet with size %u", payloadSize);
            if (first == QvError::eNoError) first = code;
            continue;
        }
        if (buffer->getSize() > limit && before > 0) {
            // The frame does not fit behind the others: it opens the next buffer.
            std::shared_ptr<QvMemStore> next;
            const uint32 frameBytes = buffer->getSize() - before;
            int32 made = newBuffer(std::min<uint64>(limit, frameBytes + wanted), next);
            // The new frame is copied to the front of the next buffer before the old buffer is cut
            // back and emitted.
            if (!qvFailed(made)) made = next->write(buffer->getData() + before, frameBytes, 0).getCode();
            buffer->resize(before);
            emit();
            if (qvFailed(made)) {
                if (_stats) {
                    ++_stats->drops;
                    // _framePacket already counted this frame as written, so that count is taken
                    // back along with the drop.
                    --_stats->framesWritten;
                    _stats->bytesWritten -= frameBytes;
                }
                if (first == QvError::eNoError) first = made;
                continue;
            }
            buffer = std::move(next);
        }
        if (buffer && buffer->getSize() >= limit) emit();
    }
    // A buffer left empty is discarded instead of being emitted.
    if (buffer && buffer->getSize() > 0) emit();
    if (first != QvError::eNoError) logging::logResult(first, 3, _tag, u"frame: failed to frame one or more packets");
    return first;
}

int32 PacketFramer::_framePacket(const comm::stack::Packet& packet, QvMemWriter& writer, uint32 limit)
{
    const uint32 start = writer.getPosition();
    _header.reset();
    if (!_header.isExplicit()) {
        // A placeholder reserves room for the prelude; it is rewritten with the real sizes once
        // they are known.
        const int32 placeholder = _header.write(writer);
        if (qvFailed(placeholder)) return placeholder;
    }
    const uint32 headerStart = writer.getPosition();
    const int32 headers = packet.writeHeaders(writer);
    if (qvFailed(headers)) return headers;
    const uint32 headerBytes = writer.getPosition() - headerStart;
    if (headerBytes > kMaxHeaderBytes) {
        logging::log(3, _tag, u"_writeHeader: header size %u exceeds limit %u\n", headerBytes, kMaxHeaderBytes);
        return QvError::eBadFormat;
    }
    _header.headerSize = static_cast<uint8>(headerBytes);
    const uint32 payloadSize = packet.payloadSize();
    const uint32 overhead = writer.getPosition() - start;
    // Example: a limit of 1000 with 24 bytes of prelude and headers leaves 976 bytes for the
    // payload, and overhead beyond the limit leaves 0.
    const uint32 payloadLimit = limit > overhead ? limit - overhead : 0;
    if (payloadSize > payloadLimit) {
        logging::log(3, _tag, u"_writePayload: payload size %u exceeds limit %u\n", payloadSize, payloadLimit);
        return QvError::eBadFormat;
    }
    if (payloadSize > 0) {
        const int32 written = writer.writeBytes(packet.payload()->getData(), payloadSize);
        if (qvFailed(written)) return written;
    }
    const uint32 end = writer.getPosition();
    // The size covers the whole frame from its start: prelude, headers and payload.
    _header.size = end - start;
    if (!_header.isExplicit()) {
        int32 code = writer.setPosition(start);
        if (!qvFailed(code)) code = _header.write(writer);
        // The writer returns to the end so that the next frame follows this one.
        if (!qvFailed(code)) code = writer.setPosition(end);
        if (qvFailed(code)) return code;
    }
    if (_stats) {
        ++_stats->framesWritten;
        _stats->bytesWritten += _header.size;
    }
    return QvError::eNoError;
}

} // namespace comm::transport::stack
