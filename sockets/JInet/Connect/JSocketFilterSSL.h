#pragma once
// The TLS filter that a TLS connector stage puts on top of its socket once the
// handshake is done: every later user of the socket reads and writes plain bytes.
// The TLS connection lives on in the filter until the socket is closed.

#include <memory>
#include <vector>

#include "sockets/JScheduler/JSocketPacketFilter.h"

namespace linksec {
class IConnection;
}

namespace sockets::jinet {

class JSocketFilterSSL final : public jscheduler::JSocketPacketFilter
{
public:
    // firstRawInput: TLS records that arrived with the end of the handshake; they are
    // decrypted and served before anything read later.
    JSocketFilterSSL(std::shared_ptr<linksec::IConnection> connection, const std::vector<uint8>& firstRawInput);
};

} // namespace sockets::jinet
