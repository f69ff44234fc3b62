#pragma once
// The prelude of a frame: the whole frame's size (2 bytes big-endian for
// "narrow", 4 for "wide" and "explicit") and the number of header bytes that
// follow (1 byte).

#include "comm/stack/IHeader.h"

namespace comm::transport::stack {

enum FrameType : int32
{
    kNarrowFrame = 0,
    kWideFrame = 1,
    kExplicitFrame = 2,
};

class FramingHeader final : public comm::stack::IHeader
{
public:
    explicit FramingHeader(int32 frameType = kNarrowFrame) : _frameType(frameType) {}

    // The size masked to 16 bits for "narrow", else 32 bits; then the header size.
    int32 write(QvMemWriter& writer) const override;
    int32 read(QvMemReader& reader) override;
    int32 clone(std::shared_ptr<comm::stack::IHeader>& out) const override;

    // 0xFFFF for "narrow", else 0xFFFFFFFF.
    uint32 maxFrameSize() const { return isNarrow() ? 0xFFFFu : 0xFFFFFFFFu; }
    // 3 for "narrow", else 5.
    uint32 preludeSize() const { return isNarrow() ? 3u : 5u; }
    uint32 overhead() const { return preludeSize() + headerSize; }
    // The payload bytes of the frame; 0 when the size does not exceed the overhead.
    uint32 payloadSize() const { return size > overhead() ? size - overhead() : 0; }
    bool isNarrow() const { return _frameType == kNarrowFrame; }
    bool isExplicit() const { return _frameType == kExplicitFrame; }
    void reset()
    {
        size = 0;
        headerSize = 0;
    }

    uint32 size = 0;
    uint8 headerSize = 0;

private:
    int32 _frameType;
};

} // namespace comm::transport::stack
