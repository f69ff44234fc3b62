#pragma once
// The keep-alive marker byte: 0xFF for a keep-alive packet, 0x00 in front of a
// data packet when the explicit flag is set. Without the flag a data packet
// carries no marker: write writes nothing, and read puts back a byte other
// than 0xFF (the marker then holds that byte).

#include "comm/stack/IHeader.h"

namespace comm::transport::stack {

class KeepAliveHeader final : public comm::stack::IHeader
{
public:
    static constexpr uint8 kKeepAliveMarker = 0xFF;
    static constexpr uint8 kDataMarker = 0x00;

    KeepAliveHeader(uint8 marker, bool explicitFlag) : _marker(marker), _explicit(explicitFlag) {}

    // Nothing without the explicit flag; with it the marker, or 2025 when invalid.
    int32 write(QvMemWriter& writer) const override;
    // One byte: 0xFF is taken; any other is put back without the explicit flag,
    // taken when valid with it, else 2025.
    int32 read(QvMemReader& reader) override;
    int32 clone(std::shared_ptr<comm::stack::IHeader>& out) const override;

    uint8 marker() const { return _marker; }
    void setMarker(uint8 marker) { _marker = marker; }
    // 0xFF, or 0x00 with the explicit flag.
    bool isValid() const { return _marker == kKeepAliveMarker || (_explicit && _marker == kDataMarker); }

private:
    uint8 _marker;
    bool _explicit;
};

} // namespace comm::transport::stack
