#pragma once
// The stream connection of the communication platform's TLS links: a bare
// TLS connection plus the stream-version exchange that runs inside TLS right
// after the handshake. The client sends its version word (2); the server
// answers "OK" (1 or 2) or "BA" (0). A server whose peer starts with two
// bytes above 2 takes them as application data (stream version 3).

#include <memory>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/LinkSec/IConnection.h"

namespace linksec::stream {

class CConn : public IConnection
{
public:
    enum State : int32
    {
        eNotInit = 0,
        eTlsHandshake = 1,
        eVersionExchange = 2,
        eReady = 3,
        eClosed = 4,
        eFailed = 5,
        eReleased = 6,
    };

    static constexpr uint16 kStreamVersion = 2;

    CConn() = default;
    ~CConn() override;
    CConn(const CConn&) = delete;
    CConn& operator=(const CConn&) = delete;

    // ePreconditionFailed unless fresh and given a connection of role 1 or 2.
    QvResult init(std::shared_ptr<IConnection> bareConnection);

    int32 protect(QvMemReader& plaintext, QvMemWriter& ciphertext) override;
    // Plaintext left from the version exchange comes first.
    int32 process(QvMemReader& ciphertext, QvMemWriter& plaintext) override;
    QvResult handshake(QvMemReader& received, QvMemWriter& toSend) override;
    QvResult close(QvMemWriter& toSend) override;
    QvResult isNameVerified(bool& verified) override;
    QvResult isSessionReused() override;
    // The stream version: 1 or 2, or 3 when the peer sent no version word.
    QvResult getProtocolVersion(int32& version) override;
    int32 getRole() override;

    int32 getState();

private:
    QvResult _handshakeLocked(QvMemReader& received, QvMemWriter& toSend);
    QvResult _exchangeAsServer(QvMemReader& received, QvMemWriter& toSend);
    QvResult _exchangeAsClient(QvMemReader& received);
    // Decrypts what came into the receive store.
    QvResult _receive(QvMemReader& received);
    QvResult _protectBytes(const uint8* bytes, uint32 count, QvMemWriter& toSend);
    uint32 _unread() const;
    void _consume(uint32 count);

    int32 _state = eNotInit;
    QvCriticalSection _lock;
    std::shared_ptr<IConnection> _bare;
    QvMemStore _received;
    uint32 _readPosition = 0;
    uint16 _streamVersion = kStreamVersion;
    int32 _role = 0;
    bool _noVersionWord = false;
};

} // namespace linksec::stream
