#pragma once
// The link-id headers of the multiplexers. ProtocolMuxHeader: one byte, the low
// 8 bits of the link id (a received byte gives an id with zero upper bits).
// ChannelMuxHeader: the two 32-bit halves of the link id, upper first,
// big-endian (see ChannelId.h).

#include "comm/stack/IHeader.h"

namespace comm::transport::stack {

class ProtocolMuxHeader final : public comm::stack::IHeader
{
public:
    explicit ProtocolMuxHeader(int64 id = 0) : _id(static_cast<uint8>(id & 0xFF)) {}

    int32 write(QvMemWriter& writer) const override;
    int32 read(QvMemReader& reader) override;
    int32 clone(std::shared_ptr<comm::stack::IHeader>& out) const override;

    int64 getId() const { return _id; }
    void setId(int64 id) { _id = static_cast<uint8>(id & 0xFF); }

private:
    uint8 _id;
};

class ChannelMuxHeader final : public comm::stack::IHeader
{
public:
    explicit ChannelMuxHeader(int64 id = 0);

    int32 write(QvMemWriter& writer) const override;
    int32 read(QvMemReader& reader) override;
    int32 clone(std::shared_ptr<comm::stack::IHeader>& out) const override;

    int64 getId() const;

private:
    int32 _first;
    int32 _second;
};

} // namespace comm::transport::stack
