#pragma once
// Turns host names into crypto handles: one TLS connection manager of the
// socket library, made by init from the certificate loader's current stores,
// makes every connection of a builder until the next reload.

#include <memory>

#include "comm/io/crypto/CryptoParams.h"
#include "comm/io/crypto/ICryptoHandle.h"
#include "comm/logging/SimpleTag.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvString.h"

namespace linksec::stream::openssl {
class CBareConnMgr;
}

namespace comm::io::crypto::ssl {

class CryptoFactory
{
public:
    explicit CryptoFactory(CryptoParams params);
    virtual ~CryptoFactory();
    CryptoFactory(const CryptoFactory&) = delete;
    CryptoFactory& operator=(const CryptoFactory&) = delete;

    const CryptoParams& getParams() const { return _params; }
    // 2021 without settings, counters or loader, or when made already; 2025
    // for a variant other than 0; else the connection manager's creation
    // (logged "init: failed to create a connection manager").
    int32 init();
    // A handle over a new connection for the server id; expectedName is the
    // name the peer's certificate must carry (empty: the server-domain check).
    int32 createHandle(const QvMemBlock& serverId, const QvString& expectedName, std::shared_ptr<ICryptoHandle>& out);

private:
    CryptoParams _params;
    std::shared_ptr<linksec::stream::openssl::CBareConnMgr> _manager;
    logging::SimpleTag _tag{u"CryptoFactory::"};
};

} // namespace comm::io::crypto::ssl
