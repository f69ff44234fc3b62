#pragma once
// The fragmentation flags byte: bit 0 "fragment" (one piece of a larger packet),
// bit 1 "last" (the piece completes it); the other bits are written as 0 and
// ignored when read. A whole packet carries 0x00; pieces 0x01, ..., 0x01, 0x03.

#include "comm/stack/IHeader.h"

namespace comm::transport::stack {

class FragmentationHeader final : public comm::stack::IHeader
{
public:
    FragmentationHeader() = default;
    FragmentationHeader(bool fragmentFlag, bool lastFlag) : fragment(fragmentFlag), last(lastFlag) {}

    int32 write(QvMemWriter& writer) const override;
    int32 read(QvMemReader& reader) override;
    int32 clone(std::shared_ptr<comm::stack::IHeader>& out) const override;

    bool fragment = false;
    bool last = false;
};

} // namespace comm::transport::stack
