#pragma once
// Sent by a crypto handler to a component added above it once the handshake is
// done: the deprecated session-layer values the peer sent (empty for current
// peers).

#include "comm/io/crypto/SessionLayerInfo.h"
#include "comm/stack/StackEvents.h"

namespace comm::io::crypto {

class CryptoInfoEvent final : public comm::stack::StackEvent<comm::stack::kCryptoInfoEvent, CryptoInfoEvent>
{
public:
    explicit CryptoInfoEvent(SessionLayerInfo info) : _info(std::move(info)) {}
    const SessionLayerInfo& info() const { return _info; }

private:
    SessionLayerInfo _info;
};

} // namespace comm::io::crypto
