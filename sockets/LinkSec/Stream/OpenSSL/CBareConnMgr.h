#pragma once
// The TLS context of one role (server or client): protocol versions, cipher
// list, ECDH group, peer verification, session cache, trusted certificates
// and the local identity. It makes the bare connections and frees their SSL
// objects; each connection keeps the manager alive.
//
// A chain the peer sends is accepted when the trusted certificates of the
// context or the system's certificate store accept it.

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/LinkSec/Stream/IBareConnMgr.h"
#include "sockets/LinkSec/Stream/OpenSSL/ISslOwner.h"

namespace brqcrypto::openssl {
class LibraryMgr;
}

namespace linksec::stream::openssl {

class CBareConnMgr : public IBareConnMgr, public ISslOwner, public std::enable_shared_from_this<CBareConnMgr>
{
public:
    // Server role, with identity, in compatibility mode (TLS 1.0 to 1.2, all
    // ten ciphers, no client certificate asked).
    static QvResult createServerManager(std::string_view sessionIdContext, std::string_view trustedText,
                                        std::string_view identityText, bool testMode, int32 sessionCache,
                                        std::shared_ptr<CBareConnMgr>& out);
    static QvResult createManager(int32 role, std::string_view sessionIdContext, std::string_view trustedText,
                                  std::string_view identityText, bool testMode, int32 sessionCache,
                                  std::shared_ptr<CBareConnMgr>& out);
    // Client role only (eBadParameter for another role), no identity.
    static QvResult createClientManager(int32 role, std::string_view sessionIdContext, std::string_view trustedText,
                                        bool testMode, int32 sessionCache, std::shared_ptr<CBareConnMgr>& out);

    // The domain suffixes that presented names must end with when a
    // connection is made without an expected name. Both start as the
    // server domain suffix (sockets/ServerDomainSuffix.h); an empty suffix
    // refuses every certificate then.
    static void setDefaultDomainSuffixes(std::string normal, std::string testMode);

    CBareConnMgr();
    ~CBareConnMgr() override;
    CBareConnMgr(const CBareConnMgr&) = delete;
    CBareConnMgr& operator=(const CBareConnMgr&) = delete;

    QvResult createConnection(const QvMemBlock& serverId, const QvString& expectedName,
                              std::shared_ptr<IConnection>& connection) override;
    int32 getRole() override;
    void freeSsl(SSL* ssl) override;

    // The verify callback of every context (SSL_CTX_set_cert_verify_callback).
    static int verifyCertificate(X509_STORE_CTX* storeContext, void* argument);
    // The peer's chain against the system's store, with no name check.
    static QvResult verifyWithOsStore(X509_STORE_CTX* storeContext);

    // The id -> cipher name table (ids 1 to 10).
    static const std::vector<std::string>& cipherTable();

private:
    // Lets the tests reach init and clean-up, which only the factories and the
    // destructor call.
    friend struct CBareConnMgrTestAccess;

    QvResult _init(int32 role, std::string_view sessionIdContext, std::string_view trustedText,
                   std::string_view identityText, bool testMode, int32 sessionCache, bool loadIdentity,
                   bool compatibility, std::vector<int32> cipherIds);
    static QvResult _buildCipherList(int32 role, std::vector<int32> cipherIds, std::string& list);
    QvResult _cleanup();
    QvResult _cleanupLocked();

    std::shared_ptr<brqcrypto::openssl::LibraryMgr> _libraryMgr;
    int32 _role = 0;
    int32 _sessionCache = 0;
    bool _initialized = false;
    bool _closed = false;
    QvCriticalSection _lock;
    bool _testMode = false;
    bool _compatibility = false;
    SSL_CTX* _context = nullptr;
};

} // namespace linksec::stream::openssl
