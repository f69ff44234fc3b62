#pragma once
// The flow-control fields of a packet, big-endian: the data field (normal mode:
// 1 for a data packet, 0 for a bare acknowledgement; "deprecated" mode: the
// payload length modulo 65536, 0 for a bare acknowledgement), then the number of
// data packets the sender received since its previous acknowledgement.

#include "comm/stack/IHeader.h"

namespace comm::transport::stack {

class FlowControlHeader final : public comm::stack::IHeader
{
public:
    explicit FlowControlHeader(bool deprecatedMode = false) : deprecated(deprecatedMode) {}

    int32 write(QvMemWriter& writer) const override;
    int32 read(QvMemReader& reader) override;
    int32 clone(std::shared_ptr<comm::stack::IHeader>& out) const override;

    uint16 acknowledgements = 0;
    bool hasData = false;
    uint16 payloadLength = 0;
    bool deprecated = false;
};

} // namespace comm::transport::stack
