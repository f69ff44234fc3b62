#pragma once
// The packet processor of a TLS socket filter: protect and process of one TLS
// connection whose handshake is done.

#include <memory>

#include "sockets/JScheduler/IPacketProcessor.h"

namespace linksec {
class IConnection;
}

namespace sockets::jinet {

class SslPacketProcessor final : public jscheduler::IPacketProcessor
{
public:
    explicit SslPacketProcessor(std::shared_ptr<linksec::IConnection> connection)
        : _connection(std::move(connection))
    {
    }

    // The connection's results; eUnexpected (2020) "LinkSec protect failed to consume all
    // data" / "LinkSec process failed to consume all data" (logged at level 3) when it
    // leaves input behind.
    QvResult protect(const uint8* bytes, uint32 length, QvMemWriter& output) override;
    QvResult process(QvMemStore& input, QvMemWriter& output) override;

private:
    std::shared_ptr<linksec::IConnection> _connection;
};

} // namespace sockets::jinet
