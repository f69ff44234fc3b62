#pragma once
// One TLS connection over an OpenSSL SSL object, driven through byte buffers
// by the "LinkSecBIO". After the handshake the peer's certificate name is
// checked with the connection's name checker. Every operation holds the
// connection's lock for its whole run.

#include <memory>
#include <vector>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/LinkSec/IConnection.h"
#include "sockets/LinkSec/Stream/OpenSSL/CIOCallback.h"
#include "sockets/LinkSec/Stream/OpenSSL/ICertNameChecker.h"
#include "sockets/LinkSec/Stream/OpenSSL/ISslOwner.h"

namespace linksec::stream::openssl {

class CBareConn : public IConnection
{
public:
    using ICertNameChecker = openssl::ICertNameChecker;

    enum State : int32
    {
        eNotInit = 0,
        eHandshake = 1,
        eDataTransfer = 2,
        eClosed = 3,
        eFailed = 4,
        eReleased = 5,
    };

    CBareConn() = default;
    ~CBareConn() override;
    CBareConn(const CBareConn&) = delete;
    CBareConn& operator=(const CBareConn&) = delete;

    // Called once by the maker of the SSL object. From the parameter checks on
    // the connection owns the SSL object: a failed init hands it back to the
    // owner at once.
    QvResult init(ISslOwner* mgr, std::shared_ptr<ISslOwner> mgrReference, const QvMemBlock& serverId, int32 role,
                  std::shared_ptr<ICertNameChecker> checker, SSL* connContext);
    // Hands the SSL object back to its owner; the state becomes eReleased.
    QvResult release();

    int32 protect(QvMemReader& plaintext, QvMemWriter& ciphertext) override;
    int32 process(QvMemReader& ciphertext, QvMemWriter& plaintext) override;
    QvResult handshake(QvMemReader& received, QvMemWriter& toSend) override;
    QvResult close(QvMemWriter& toSend) override;
    QvResult isNameVerified(bool& verified) override;
    QvResult isSessionReused() override;
    QvResult getProtocolVersion(int32& version) override;
    int32 getRole() override;

    int32 getState();
    // The SSL object while the connection holds one (for the verify callback
    // and the queries of the owner).
    SSL* getSsl() const { return _ssl; }

private:
    QvResult _releaseLocked();
    QvResult _checkPeerName();
    // The state after a failed step: eClosed for eEnd, else eFailed.
    void _enterFailureState(int32 code);

    int32 _state = eNotInit;
    QvCriticalSection _lock;
    std::shared_ptr<ICertNameChecker> _checker;
    SSL* _ssl = nullptr;
    CIOCallback _callback;
    // Where process decrypts before handing the bytes on: made on first use and
    // kept, so that a call allocates nothing.
    std::vector<uint8> _readBuffer;
    bool _nameVerified = false;
    int32 _role = 0;
    QvMemStore _serverId;
    ISslOwner* _mgr = nullptr;
    std::shared_ptr<ISslOwner> _mgrReference;
};

} // namespace linksec::stream::openssl
