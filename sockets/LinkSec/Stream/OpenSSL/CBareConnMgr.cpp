/*
 * Builds and owns the OpenSSL context for one role and makes bare connections from it. A factory
 * creates the manager inside a shared_ptr and runs _init, which sets up the context under the
 * manager's lock and frees it again on any failed step. After that, createConnection makes one SSL
 * object per connection and hands it to a CBareConn, together with a checker for the peer name and
 * a shared reference to the manager. verifyCertificate is installed as the context's verify
 * callback and accepts a chain when OpenSSL's own check or the system store accepts it. The
 * default domain suffixes live in one process-wide object guarded by its own mutex.
 */
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/Shared/Certs/QvCertVerifierOS.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/OpenSSL/OpensslErrors.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/LinkSec/LinkSecResults.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"
#include "sockets/LinkSec/Stream/OpenSSL/CLibraryUtils.h"
#include "sockets/LinkSec/Stream/OpenSSL/DefaultNameChecker.h"
#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"
#include "sockets/ServerDomainSuffix.h"

namespace linksec::stream::openssl {

namespace {

constexpr const QvChar* kManagerFunction = u"linksec::stream::openssl::CBareConnMgr";
constexpr const QvChar* kVerifyFunction = u"linksec::stream::openssl::CBareConnMgr::verifyCertificate";
// Lifetime of cached sessions when the session cache is on: one hour.
constexpr long kSessionTimeoutSeconds = 3600;

// Process-wide suffixes shared by all managers; setDefaultDomainSuffixes writes them and
// createConnection reads them, both under this mutex.
struct DomainSuffixes {
    std::mutex lock;
    std::string normal = sockets::kServerDomainSuffix;
    std::string testMode = sockets::kServerDomainSuffix;
};

// A function-local static, so it is built on first use, even when that use is the setter called
// before any manager exists.
DomainSuffixes& domainSuffixes()
{
    static DomainSuffixes suffixes;
    return suffixes;
}

// Appends the queued OpenSSL error entries to the located failure, so the log shows why the
// library call failed.
QvResult opensslFailure(int32 code, const char* file, int32 line, const char* function)
{
    return brqcrypto::openssl::appendOpensslErrors(failureAt(code, file, line, function));
}

// Logs the queued OpenSSL errors as a failed result without heading.
void logOpensslErrors()
{
    // eBadCertificate only carries the appended OpenSSL errors to the log; the result itself is
    // dropped.
    brqcrypto::openssl::appendOpensslErrors(QvResult(QvSecurityError::eBadCertificate)).logWithText(1, nullptr);
}

QvResult encodeCertificate(X509* certificate, QvMemStore& der)
{
    if (certificate == nullptr)
        return opensslFailure(QvError::eNullPointer, QV_LOCATION);
    // i2d_X509 runs twice: first with no output to learn the DER length, then into the resized
    // store through a cursor that it advances. A second length that differs from the first is
    // reported as eUnexpected.
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return opensslFailure(QvError::eBadFormat, QV_LOCATION);
    const int32 resized = der.resize(static_cast<uint32>(length));
    if (qvFailed(resized))
        return failureAt(resized, QV_LOCATION);
    unsigned char* cursor = der.getData();
    if (i2d_X509(certificate, &cursor) != length)
        return opensslFailure(QvError::eUnexpected, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

void logPeerCertificate(X509* certificate)
{
    if (certificate == nullptr) {
        QvDebug::logMessage(1, kVerifyFunction, nullptr, u"******** nullptr Certificate ********");
        return;
    }
    QvString text;
    if (CLibraryUtils::certificateText(certificate, text).succeeded())
        QvDebug::logMessage(1, kVerifyFunction, nullptr, u"%s", text.getText());
}

} // namespace

const std::vector<std::string>& CBareConnMgr::cipherTable()
{
    // Ids index this table from 1: id 1 is "AES128-SHA" and id 10 is
    // "ECDHE-RSA-AES256-GCM-SHA384".
    static const std::vector<std::string> table{
        "AES128-SHA",
        "AES256-SHA",
        "AES128-SHA256",
        "AES256-SHA256",
        "AES128-GCM-SHA256",
        "AES256-GCM-SHA384",
        "ECDHE-RSA-AES128-SHA256",
        "ECDHE-RSA-AES256-SHA384",
        "ECDHE-RSA-AES128-GCM-SHA256",
        "ECDHE-RSA-AES256-GCM-SHA384",
    };
    return table;
}

void CBareConnMgr::setDefaultDomainSuffixes(std::string normal, std::string testMode)
{
    DomainSuffixes& suffixes = domainSuffixes();
    std::lock_guard<std::mutex> guard(suffixes.lock);
    suffixes.normal = std::move(normal);
    suffixes.testMode = std::move(testMode);
}

CBareConnMgr::CBareConnMgr() : _libraryMgr(brqcrypto::openssl::LibraryMgr::getInstance())
{
    QvDebug::logMessage(0, kManagerFunction, nullptr, u"<<< %s", u"linksec::stream::openssl::CBareConnMgr::CBareConnMgr()");
}

CBareConnMgr::~CBareConnMgr()
{
    _cleanup();
    QvDebug::logMessage(0, kManagerFunction, nullptr, u"<<< %s",
                        u"linksec::stream::openssl::CBareConnMgr::~CBareConnMgr()");
}

QvResult CBareConnMgr::createServerManager(std::string_view sessionIdContext, std::string_view trustedText,
                                           std::string_view identityText, bool testMode, int32 sessionCache,
                                           std::shared_ptr<CBareConnMgr>& out)
{
    // The nothrow new turns a failed allocation into eNoMemory instead of an exception. Holding
    // the manager in a shared_ptr is what later lets createConnection call shared_from_this.
    std::shared_ptr<CBareConnMgr> manager(new (std::nothrow) CBareConnMgr());
    if (!manager)
        return failureAt(QvError::eNoMemory, QV_LOCATION);
    // The server loads its identity and uses compatibility mode. It passes no cipher ids, so its
    // list holds all ten table entries.
    const QvResult result = manager->_init(IConnection::eRoleServer, sessionIdContext, trustedText, identityText,
                                           testMode, sessionCache, true, true, {});
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    out = std::move(manager);
    return result;
}

QvResult CBareConnMgr::createManager(int32 role, std::string_view sessionIdContext, std::string_view trustedText,
                                     std::string_view identityText, bool testMode, int32 sessionCache,
                                     std::shared_ptr<CBareConnMgr>& out)
{
    std::shared_ptr<CBareConnMgr> manager(new (std::nothrow) CBareConnMgr());
    if (!manager)
        return failureAt(QvError::eNoMemory, QV_LOCATION);
    // Loads the identity with compatibility off: TLS 1.2 only and SSL_VERIFY_PEER.
    const QvResult result =
        manager->_init(role, sessionIdContext, trustedText, identityText, testMode, sessionCache, true, false, {});
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    out = std::move(manager);
    return result;
}

QvResult CBareConnMgr::createClientManager(int32 role, std::string_view sessionIdContext, std::string_view trustedText,
                                           bool testMode, int32 sessionCache, std::shared_ptr<CBareConnMgr>& out)
{
    if (role != IConnection::eRoleClient)
        return failureAt(QvError::eBadParameter, QV_LOCATION);
    std::shared_ptr<CBareConnMgr> manager(new (std::nothrow) CBareConnMgr());
    if (!manager)
        return failureAt(QvError::eNoMemory, QV_LOCATION);
    // No identity is loaded, so the identity text is passed empty.
    const QvResult result =
        manager->_init(role, sessionIdContext, trustedText, {}, testMode, sessionCache, false, false, {});
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    out = std::move(manager);
    return result;
}

QvResult CBareConnMgr::_buildCipherList(int32 role, std::vector<int32> cipherIds, std::string& list)
{
    const std::vector<std::string>& table = cipherTable();
    // Every given id is range-checked before any default is applied; an id of 0 or 11 fails with
    // eUnexpected.
    for (int32 id : cipherIds) {
        if (id < 1 || id > static_cast<int32>(table.size()))
            return failureAt(QvError::eUnexpected, QV_LOCATION);
    }
    // A client with no ids gets ids 1 and 2, which give "AES128-SHA:AES256-SHA:". A server appends
    // every id from 1 to 10 to whatever it was given.
    if (role == IConnection::eRoleClient) {
        if (cipherIds.empty())
            cipherIds = {1, 2};
    } else {
        for (int32 id = 1; id <= static_cast<int32>(table.size()); ++id)
            cipherIds.push_back(id);
    }
    list.clear();
    // Each name is followed by ':'. For example, ids {3} on a client give "AES128-SHA256:".
    for (int32 id : cipherIds) {
        list += table[static_cast<std::size_t>(id - 1)];
        list += ':';
    }
    return QvResult(QvError::eNoError);
}

QvResult CBareConnMgr::_init(int32 role, std::string_view sessionIdContext, std::string_view trustedText,
                             std::string_view identityText, bool testMode, int32 sessionCache, bool loadIdentity,
                             bool compatibility, std::vector<int32> cipherIds)
{
    // These checks run before the lock is taken and change nothing when they fail: the shared
    // library must be ready and CLibraryUtils must initialise.
    if (!_libraryMgr || !_libraryMgr->isInitialized() || CLibraryUtils::initLibrary().failed())
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);

    QvCriticalSectionLock lock(_lock);
    // Every failed step inside the loop below ends in _cleanupLocked, which sets _closed; success
    // sets _initialized. So once _init has built a context, whether it succeeded or not, later
    // calls fail here.
    if (_initialized || _closed || (role != IConnection::eRoleServer && role != IConnection::eRoleClient))
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);

    _compatibility = compatibility;
    QvResult result;
    // Each failed step breaks out to _cleanupLocked, which frees the context made so far.
    do {
        _context = SSL_CTX_new(TLS_method());
        if (_context == nullptr) {
            result = opensslFailure(QvError::eSomeError, QV_LOCATION);
            break;
        }
        // With compatibility the range is TLS 1.0 to 1.2. Without it the range is TLS 1.2 only,
        // because the maximum is always 1.2.
        if (compatibility) {
            // Old clients: TLS 1.0 and 1.1 need security level 0 to be offered at all.
            SSL_CTX_set_min_proto_version(_context, TLS1_VERSION);
            SSL_CTX_set_security_level(_context, 0);
        } else {
            SSL_CTX_set_min_proto_version(_context, TLS1_2_VERSION);
        }
        SSL_CTX_set_max_proto_version(_context, TLS1_2_VERSION);

        std::string cipherList;
        result = _buildCipherList(role, std::move(cipherIds), cipherList);
        if (result.failed()) {
            result = withLocation(result, QV_LOCATION);
            break;
        }
        // ECDHE key exchange is limited to the P-256 group. If either call fails, init fails and
        // carries OpenSSL's queued errors.
        if (SSL_CTX_set1_groups_list(_context, "P-256") != 1 || SSL_CTX_set_cipher_list(_context, cipherList.c_str()) != 1) {
            result = opensslFailure(QvError::eUnexpected, QV_LOCATION);
            break;
        }
        if (compatibility)
            SSL_CTX_set_options(_context, SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_SINGLE_DH_USE);
        SSL_CTX_set_options(_context, SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS);
        SSL_CTX_set_mode(_context, SSL_MODE_ENABLE_PARTIAL_WRITE);
        SSL_CTX_set_default_passwd_cb(_context, CLibraryUtils::passPhraseCallback);
        // Compatibility mode sets SSL_VERIFY_NONE, and other modes set SSL_VERIFY_PEER. In either
        // mode, verifyCertificate replaces OpenSSL's built-in chain check whenever a chain is
        // verified.
        SSL_CTX_set_verify(_context, compatibility ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(_context, verifyCertificate, nullptr);

        // Only the value 1 turns session caching settings on. Any other value leaves the session
        // id context and the timeout unset.
        if (sessionCache == 1) {
            if (SSL_CTX_set_session_id_context(_context, reinterpret_cast<const unsigned char*>(sessionIdContext.data()),
                                               static_cast<unsigned int>(sessionIdContext.size())) != 1) {
                result = opensslFailure(QvError::eBadParameter, QV_LOCATION);
                break;
            }
            SSL_CTX_set_timeout(_context, kSessionTimeoutSeconds);
        }

        result = CLibraryUtils::addTrustedCerts(trustedText, _context);
        if (result.failed())
            break;
        if (loadIdentity) {
            QvDebug::logMessage(0, kManagerFunction, nullptr, u"%s %s", u"## SLS ", u"Added identity...");
            result = CLibraryUtils::loadIdentity(identityText, role == IConnection::eRoleClient, _context);
            if (result.failed())
                break;
        }
        // These fields are set only after every step has passed, so a failed _init leaves the role
        // and test mode at their defaults.
        _sessionCache = sessionCache;
        _initialized = true;
        _role = role;
        _testMode = testMode;
        if (testMode) {
            QvDebug::logMessage(2, kManagerFunction, nullptr, u"%s %s", u"## SLS ",
                                u"LinkSec TEST MODE: Certificate common name checking turned off...");
        }
        return QvResult(QvError::eNoError);
    } while (false);

    // Reached only through a break from a failed step.
    _cleanupLocked();
    return result;
}

QvResult CBareConnMgr::_cleanup()
{
    QvCriticalSectionLock lock(_lock);
    return _cleanupLocked();
}

QvResult CBareConnMgr::_cleanupLocked()
{
    QvDebug::logMessage(0, kManagerFunction, nullptr, u"<<< %s", u"linksec::stream::openssl::CBareConnMgr::_cleanup()");
    // Clean-up can run twice, for example after a failed _init and then in the destructor. The
    // null check and the reset keep the context from being freed twice.
    if (_context != nullptr)
        SSL_CTX_free(_context);
    _context = nullptr;
    _closed = true;
    return QvResult(QvError::eNoError);
}

int32 CBareConnMgr::getRole()
{
    QvCriticalSectionLock lock(_lock);
    return _role;
}

// Frees under the manager's lock, so this never overlaps _init or clean-up of the context; a null
// pointer is ignored.
void CBareConnMgr::freeSsl(SSL* ssl)
{
    QvCriticalSectionLock lock(_lock);
    if (ssl != nullptr)
        SSL_free(ssl);
}

QvResult CBareConnMgr::createConnection(const QvMemBlock& serverId, const QvString& expectedName,
                                        std::shared_ptr<IConnection>& connection)
{
    // Only creating the SSL object and copying mode and role need the lock. Name conversion and
    // connection setup run without it.
    SSL* ssl = nullptr;
    bool testMode = false;
    int32 role = 0;
    {
        QvCriticalSectionLock lock(_lock);
        if (!_initialized || _closed)
            return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
        // Until bare->init is called the manager still owns ssl, so every early return between
        // here and there must free it.
        ssl = SSL_new(_context);
        if (ssl == nullptr)
            return opensslFailure(QvError::eNoMemory, QV_LOCATION);
        testMode = _testMode;
        role = _role;
    }

    std::string name;
    if (expectedName.getLength() != 0) {
        // Allows up to three UTF-8 bytes per UTF-16 unit plus a terminator: a 4-character name
        // gets a 13-byte buffer.
        std::vector<char> buffer(expectedName.getLength() * 3 + 1);
        uint32 bytes = 0;
        const QvResult converted =
            expectedName.toUTF8(buffer.data(), static_cast<uint32>(buffer.size()), &bytes, true);
        if (converted.failed()) {
            freeSsl(ssl);
            return withLocation(converted, QV_LOCATION);
        }
        // The count may include the terminator; a host name holds no NUL.
        name.assign(buffer.data(), strnlen(buffer.data(), std::min<std::size_t>(bytes, buffer.size())));
    }

    std::shared_ptr<ICertNameChecker> checker;
    // The checker is chosen as follows. With no expected name, the default suffix for the current
    // mode is used. A server with a name matches it with DefaultNameChecker. A client with a name
    // uses HostNameChecker.
    if (name.empty()) {
        DomainSuffixes& suffixes = domainSuffixes();
        std::lock_guard<std::mutex> guard(suffixes.lock);
        // The suffix is read while the mutex is held, so a concurrent setDefaultDomainSuffixes
        // cannot change it during the read.
        checker = std::make_shared<DefaultNameChecker>(testMode ? suffixes.testMode : suffixes.normal);
    } else if (role == IConnection::eRoleServer) {
        checker = std::make_shared<DefaultNameChecker>(name);
    } else {
        checker = std::make_shared<HostNameChecker>(name);
    }

    auto bare = std::make_shared<CBareConn>();
    // From here the connection owns the SSL object, also when init fails.
    const QvResult result = bare->init(this, shared_from_this(), serverId, role, std::move(checker), ssl);
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    connection = std::move(bare);
    return result;
}

QvResult CBareConnMgr::verifyWithOsStore(X509_STORE_CTX* storeContext)
{
    if (storeContext == nullptr)
        return opensslFailure(QvError::eNullPointer, QV_LOCATION);
    QvMemStore peer;
    // The leaf is DER-encoded for the system verifier; if encoding fails, the whole check fails.
    QvResult result = encodeCertificate(X509_STORE_CTX_get0_cert(storeContext), peer);
    if (result.failed())
        return result;

    std::vector<QvMemBlock> others;
    if (STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(storeContext)) {
        // Untrusted entries from index 1 on are passed as further certificates. An entry that
        // cannot be encoded is left out, and its OpenSSL errors are cleared so they do not show up
        // in later logs.
        for (int i = 1; i < sk_X509_num(untrusted); ++i) {
            QvMemStore der;
            if (encodeCertificate(sk_X509_value(untrusted, i), der).succeeded())
                others.emplace_back(der.getData(), der.getSize());
            else
                ERR_clear_error();
        }
    }

    std::shared_ptr<QvCertVerifierOS> verifier;
    // A failed create is only logged; a verifier that is still missing is then reported as
    // eNoMemory.
    QvResult::logIfFailed(0,
                          QvCertVerifierOS::create(QvCertVerifierOS::eCertPolicySSL, QvCertVerifierOS::eCertStoreSystem,
                                                   verifier),
                          QV_LOCATION);
    if (!verifier)
        return failureAt(QvError::eNoMemory, QV_LOCATION);
    const QvMemReader reader(peer);
    return verifier->verify(reader, QvString(), others);
}

int CBareConnMgr::verifyCertificate(X509_STORE_CTX* storeContext, void*)
{
    // Both checks always run, even when the first one passes, so each failure is logged
    // separately.
    const bool embedded = X509_verify_cert(storeContext) == 1;
    if (!embedded)
        logOpensslErrors();
    const QvResult osResult = verifyWithOsStore(storeContext);
    const bool system = osResult.succeeded();
    if (!system) {
        logOpensslErrors();
        osResult.logInfo(u"Certificate verification using OS Certificate Store failed with error.  Logging peer "
                         u"certificate....");
    }
    if (!embedded) {
        QvDebug::logMessage(1, kVerifyFunction, nullptr,
                            u"Certificate verification using Local Certificate Store failed with error.  Logging peer "
                            u"certificate....");
    }
    // If only the system store accepts the chain, the stored error is reset to X509_V_OK so the
    // connection's verify result reads as success. The callback returns 1 when either check
    // passes.
    if (system && !embedded)
        X509_STORE_CTX_set_error(storeContext, X509_V_OK);
    // If both checks reject the chain, the peer certificate is logged between markers and the
    // callback returns 0, which fails verification.
    if (!system && !embedded) {
        QvDebug::logMessage(1, kVerifyFunction, nullptr,
                            u"-------------------- Begin Peer Certificate ----------------------");
        logPeerCertificate(X509_STORE_CTX_get0_cert(storeContext));
        QvDebug::logMessage(1, kVerifyFunction, nullptr,
                            u"-------------------- End Peer Certificate ------------------------");
    }
    QvDebug::logMessage(5, kVerifyFunction, nullptr, u"EmbCert-OSCert %d %d", embedded ? 1 : 0, system ? 1 : 0);
    return embedded || system ? 1 : 0;
}

} // namespace linksec::stream::openssl
