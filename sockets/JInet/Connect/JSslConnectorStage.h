#pragma once
// The TLS stage of a plan: runs the client handshake of a TLS connection over the
// plan's socket and, once it is done, puts a JSocketFilterSSL on top of the socket,
// so that later stages and the socket's final user read and write plain bytes.
//
// Failures carry eSSLError (4003) with "Failed to construct initial SSL client hello
// message", "Failed to send initial SSL client hello message", "Failed to start
// monitoring socket during SSL handshake", "Failed to read SSL response" or "Failed to
// send SSL handshake message" (each with ", code=<code>"); eUnexpected (2020) "Unexpected
// data left unread after incomplete SSL handshake"; the handshake's own failures (a
// certificate that is not trusted, a name that does not match) come unchanged.

#include <memory>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JScheduler/Stages/JReadingStageBase.h"

namespace linksec {
class IConnection;
}

namespace sockets::jinet {

class JSslConnectorStage final : public JReadingStageBase
{
public:
    // The most bytes one read of the handshake takes from the socket.
    static constexpr uint32 kInboxCapacity = 4096;

    explicit JSslConnectorStage(std::shared_ptr<linksec::IConnection> connection);

protected:
    // Sends the ClientHello and waits for read readiness.
    void onSocketReady() override;
    // Reads and steps while the reads bring bytes and the handshake asks for more.
    void onReadable() override;

private:
    // One handshake step on the inbox; true when the handshake wants more bytes.
    bool _handshakeStep();
    // Writes all of the bytes to the socket; a failure has its code.
    QvResult _send(const QvMemStore& bytes);
    // The result with the line "<text>, code=<its code>" and the code eSSLError, reported.
    void _failWithSslError(QvResult result, const QvChar* text);

    std::shared_ptr<linksec::IConnection> _connection;
    QvMemStore _inbox{kInboxCapacity};
};

} // namespace sockets::jinet
