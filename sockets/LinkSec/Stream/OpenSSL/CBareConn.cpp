/*
 * Runs one OpenSSL SSL object entirely in memory. A BIO installed at init routes OpenSSL's reads
 * and writes through _callback, and each call points the callback at the caller's reader and
 * writer only while it runs. The state goes from eNotInit to eHandshake on init, and to
 * eDataTransfer once the handshake and the peer-name check pass. It reaches eClosed or eFailed
 * through _enterFailureState or close, and release frees the SSL object through the manager. Every
 * public method takes _lock.
 */
#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/NewCrypto/OpenSSL/OpensslErrors.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/LinkSec/LinkSecResults.h"
#include "sockets/LinkSec/Stream/OpenSSL/LinkSecBio.h"

namespace linksec::stream::openssl {

namespace {

constexpr const QvChar* kHandshakeFunction = u"linksec::stream::openssl::CBareConn::handshake";
// X509_NAME_get_text_by_NID copies at most 999 bytes plus a terminator, so a longer common name is
// compared in truncated form.
constexpr int kCommonNameBufferSize = 1000;
// Size of each SSL_read. The buffer is allocated on the first process call and cleansed in the
// destructor.
constexpr int kReadBufferSize = 32768;

QvResult parameterCheckFailed(int32 code, const QvChar* condition, const char* file, int32 line,
                              const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(code, u"Parameter check \"%s\" failed at %s.", condition, location.getText());
}

// A failure with its location line and OpenSSL's queued errors.
QvResult opensslFailure(int32 code, const char* file, int32 line, const char* function)
{
    return brqcrypto::openssl::appendOpensslErrors(failureAt(code, file, line, function));
}

// Sets the callback's buffers for one operation and clears them on every path.
class CallbackBuffers
{
public:
    // Because the destructor clears both pointers, no return path leaves the callback pointing at
    // a caller's reader or writer.
    CallbackBuffers(CIOCallback& callback, QvMemReader* input, QvMemWriter* output) : _callback(callback)
    {
        _callback.setInput(input);
        _callback.setOutput(output);
    }
    ~CallbackBuffers()
    {
        _callback.setInput(nullptr);
        _callback.setOutput(nullptr);
    }
    CallbackBuffers(const CallbackBuffers&) = delete;
    CallbackBuffers& operator=(const CallbackBuffers&) = delete;

private:
    CIOCallback& _callback;
};

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

struct GeneralNamesFree {
    void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};

} // namespace

CBareConn::~CBareConn()
{
    // Decrypted bytes do not outlive the connection.
    if (!_readBuffer.empty())
        OPENSSL_cleanse(_readBuffer.data(), _readBuffer.size());
    release();
    // The owner goes last: it may hold the context the SSL object came from.
    _mgrReference.reset();
}

// The argument checks run before the lock and leave connContext with the caller. Once _ssl is
// stored, a failure to install the BIO or copy serverId frees the object through _releaseLocked
// and leaves eReleased, so init cannot be tried again.
QvResult CBareConn::init(ISslOwner* mgr, std::shared_ptr<ISslOwner> mgrReference, const QvMemBlock& serverId,
                         int32 role, std::shared_ptr<ICertNameChecker> checker, SSL* connContext)
{
    if (connContext == nullptr)
        return parameterCheckFailed(QvError::eBadParameter, u"connContext", QV_LOCATION);
    if (mgr == nullptr)
        return parameterCheckFailed(QvError::eBadParameter, u"mgr", QV_LOCATION);

    QvCriticalSectionLock lock(_lock);
    if (_state != eNotInit) {
        // Not ours: the SSL object stays with whoever passed it.
        return parameterCheckFailed(QvError::eBadState, u"_connState == eNotInit", QV_LOCATION);
    }
    _ssl = connContext;
    _mgr = mgr;
    _mgrReference = std::move(mgrReference);

    QvResult result;
    if (installLinkSecBio(_ssl, &_callback) != 1) {
        result = opensslFailure(QvError::eUnexpected, QV_LOCATION);
    } else if (qvFailed(_serverId.resize(serverId.getSize()))) {
        result = failureAt(QvError::eNoMemory, QV_LOCATION);
    } else {
        if (serverId.getSize() != 0)
            std::memcpy(_serverId.getData(), serverId.getData(), serverId.getSize());
        _state = eHandshake;
        _checker = std::move(checker);
        _role = role;
        return QvResult(QvError::eNoError);
    }
    _releaseLocked();
    return result;
}

QvResult CBareConn::release()
{
    QvCriticalSectionLock lock(_lock);
    return _releaseLocked();
}

// After the first call _ssl is null, so a later call only sets eReleased again.
QvResult CBareConn::_releaseLocked()
{
    if (_ssl != nullptr && _mgr != nullptr)
        _mgr->freeSsl(_ssl);
    _ssl = nullptr;
    _state = eReleased;
    return QvResult(QvError::eNoError);
}

// For example, eIncomplete during the handshake keeps eHandshake so the caller can retry. eEnd
// moves to eClosed, other failure codes move to eFailed, and success leaves the state alone.
void CBareConn::_enterFailureState(int32 code)
{
    if (code == QvError::eEnd)
        _state = eClosed;
    else if (qvFailed(code) && code != QvError::eIncomplete)
        _state = eFailed;
}

int32 CBareConn::getState()
{
    QvCriticalSectionLock lock(_lock);
    return _state;
}

int32 CBareConn::getRole()
{
    QvCriticalSectionLock lock(_lock);
    return _role;
}

QvResult CBareConn::handshake(QvMemReader& received, QvMemWriter& toSend)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eHandshake)
        return QvResult(QvError::ePreconditionFailed);

    QvResult result;
    {
        CallbackBuffers buffers(_callback, &received, &toSend);
        _callback.clearActivity();

        int answer = 0;
        if (_role == eRoleServer) {
            answer = SSL_accept(_ssl);
        } else if (_role == eRoleClient) {
            // The checker's expected name is set as SNI on each call while the handshake runs. An
            // empty name, or no checker, sends none.
            const std::string expected = _checker ? _checker->getExpectedName() : std::string();
            if (!expected.empty()) {
                QvDebug::logMessage(0, kHandshakeFunction, nullptr, u"setting SNI host name to %S", expected.c_str());
                SSL_set_tlsext_host_name(_ssl, expected.c_str());
            }
            answer = SSL_connect(_ssl);
        } else {
            result = failureAt(QvError::eUnexpected, QV_LOCATION);
        }

        if (result.succeeded() && answer < 1) {
            const int error = SSL_get_error(_ssl, answer);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_SYSCALL) {
                // Waiting for bytes; a syscall error is what an empty buffer gives.
                ERR_clear_error();
                result = QvResult(QvError::eIncomplete);
            } else if (error == SSL_ERROR_ZERO_RETURN) {
                result = opensslFailure(QvError::eEnd, QV_LOCATION);
            } else {
                // Only the first queued error is examined. A certificate-verification failure from
                // the SSL library becomes eBadCertificate, and anything else becomes eSomeError.
                const unsigned long first = ERR_peek_error();
                if (ERR_GET_LIB(first) == ERR_LIB_SSL && ERR_GET_REASON(first) == SSL_R_CERTIFICATE_VERIFY_FAILED)
                    result = opensslFailure(QvSecurityError::eBadCertificate, QV_LOCATION);
                else
                    result = opensslFailure(QvError::eSomeError, QV_LOCATION);
            }
        } else if (result.succeeded()) {
            // The name is checked only after the handshake completes, and only a passing check
            // enters eDataTransfer.
            result = _checkPeerName();
            if (result.succeeded())
                _state = eDataTransfer;
            else
                result = withLocation(result, QV_LOCATION);
        }
    }
    _enterFailureState(result.getCode());
    return result;
}

// The checks run in this order: the chain verification result, the presence of a peer certificate,
// the subject's common name, then each DNS or IP entry of the alternative names until one passes.
// _nameVerified is cleared first and set only on success.
QvResult CBareConn::_checkPeerName()
{
    _nameVerified = false;
    if (SSL_get_verify_result(_ssl) != X509_V_OK)
        return opensslFailure(QvSecurityError::eBadCertificate, QV_LOCATION);

    const std::unique_ptr<X509, X509Free> certificate(SSL_get1_peer_certificate(_ssl));
    if (!certificate) {
        // A server whose client sent no certificate passes without a name check, and _nameVerified
        // stays false.
        if (_role == eRoleServer)
            return QvResult(QvError::eNoError);
        const QvString location = QvDebug::locationText(QV_LOCATION);
        return QvResult(QvSecurityError::eBadCertificate, u"%s %s : Server did not present a certificate.",
                        u"## SLS ", location.getText());
    }

    X509_NAME* subject = X509_get_subject_name(certificate.get());
    if (subject == nullptr)
        return opensslFailure(QvSecurityError::eBadCertificate, QV_LOCATION);

    char commonName[kCommonNameBufferSize] = {};
    const int length = X509_NAME_get_text_by_NID(subject, NID_commonName, commonName, sizeof commonName);
    if (length <= 0) {
        ERR_clear_error();
        return failureAt(QvSecurityError::eBadCertificate, QV_LOCATION);
    }

    const std::string_view presented(commonName, static_cast<std::size_t>(length));
    // Without a checker the result starts as eBadCertificate, and the loop below skips every
    // entry, so the check fails.
    QvResult result = _checker ? _checker->check(presented) : QvResult(QvSecurityError::eBadCertificate);
    if (result.failed()) {
        const std::unique_ptr<GENERAL_NAMES, GeneralNamesFree> alternatives(static_cast<GENERAL_NAMES*>(
            X509_get_ext_d2i(certificate.get(), NID_subject_alt_name, nullptr, nullptr)));
        const int count = alternatives ? sk_GENERAL_NAME_num(alternatives.get()) : 0;
        for (int i = 0; i < count && result.failed(); ++i) {
            const GENERAL_NAME* entry = sk_GENERAL_NAME_value(alternatives.get(), i);
            if (_checker == nullptr)
                continue;
            if (entry->type == GEN_IPADD) {
                result = _checker->checkAddress(std::span<const std::uint8_t>(
                    ASN1_STRING_get0_data(entry->d.iPAddress),
                    static_cast<std::size_t>(ASN1_STRING_length(entry->d.iPAddress))));
                continue;
            }
            if (entry->type != GEN_DNS)
                continue;
            // The DNS name is taken with its ASN.1 length, so a name with an embedded NUL is
            // compared whole.
            const std::string_view dnsName(reinterpret_cast<const char*>(ASN1_STRING_get0_data(entry->d.dNSName)),
                                           static_cast<std::size_t>(ASN1_STRING_length(entry->d.dNSName)));
            result = _checker->check(dnsName);
        }
    }
    if (result.failed()) {
        // %S reads up to the first NUL: a name with a NUL inside never matched.
        result.appendMessage(u"Invalid certificate common name <%S>.", commonName);
        return withLocation(result, QV_LOCATION);
    }
    _nameVerified = true;
    return QvResult(QvError::eNoError);
}

int32 CBareConn::protect(QvMemReader& plaintext, QvMemWriter& ciphertext)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eDataTransfer)
        return QvError::ePreconditionFailed;

    QvResult result(QvError::eNoError);
    {
        CallbackBuffers buffers(_callback, nullptr, &ciphertext);
        // An empty payload has nothing to send (SSL_write refuses 0 bytes).
        while (plaintext.getAvailable() > 0) {
            _callback.clearActivity();
            // SSL_write takes an int length, so each call offers at most 0x7FFFFFFF bytes and a
            // larger payload takes several rounds.
            const int available = static_cast<int>(std::min<uint32>(plaintext.getAvailable(), 0x7FFFFFFF));
            const int written = SSL_write(_ssl, plaintext.getCurrentPointer(), available);
            if (written < 1) {
                const int error = SSL_get_error(_ssl, written);
                // A peer that has closed (SSL_ERROR_ZERO_RETURN) gives eEnd and so eClosed. Any
                // other write error gives eUnexpected and eFailed.
                result = opensslFailure(error == SSL_ERROR_ZERO_RETURN ? QvError::eEnd : QvError::eUnexpected,
                                        QV_LOCATION);
                break;
            }
            // Advancing the reader is what ends the loop. If the skip fails, a warning is logged
            // and the loop stops with the result of the writes.
            const int32 skipped = plaintext.skip(static_cast<uint32>(written));
            if (qvFailed(skipped)) {
                failureAt(skipped, QV_LOCATION).logWarning();
                break;
            }
        }
    }
    _enterFailureState(result.getCode());
    return result.getCode();
}

// Decrypts as much as the given ciphertext allows. SSL_read repeats while it returns data; after
// SSL_ERROR_WANT_READ it repeats only if the callback reports activity in that round, and without
// activity the loop ends with success.
int32 CBareConn::process(QvMemReader& ciphertext, QvMemWriter& plaintext)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eDataTransfer)
        return QvError::ePreconditionFailed;

    QvResult result(QvError::eNoError);
    {
        CallbackBuffers buffers(_callback, &ciphertext, nullptr);
        if (_readBuffer.empty())
            _readBuffer.resize(kReadBufferSize);
        for (;;) {
            _callback.clearActivity();
            const int count = SSL_read(_ssl, _readBuffer.data(), kReadBufferSize);
            if (count > 0) {
                const int32 written = plaintext.writeBytes(_readBuffer.data(), static_cast<uint32>(count));
                if (qvFailed(written)) {
                    failureAt(written, QV_LOCATION).logWarning();
                    break;
                }
                continue;
            }
            const int error = SSL_get_error(_ssl, count);
            if (error == SSL_ERROR_ZERO_RETURN) {
                result = opensslFailure(QvError::eEnd, QV_LOCATION);
            } else if (error == SSL_ERROR_WANT_READ) {
                // Bytes moved: a record may have become complete, read again.
                if (_callback.hasActivity())
                    continue;
            } else {
                result = opensslFailure(QvError::eUnexpected, QV_LOCATION);
            }
            break;
        }
        // After a successful pass, ciphertext the BIO did not take is reported as eUnexpected.
        // This return skips _enterFailureState, so the state stays eDataTransfer.
        if (result.succeeded() && !_callback.allInputConsumed()) {
            failureAt(QvError::eUnexpected, QV_LOCATION).logWarning(u"Received bytes were left unprocessed");
            return QvError::eUnexpected;
        }
    }
    _enterFailureState(result.getCode());
    return result.getCode();
}

// Close is also allowed during the handshake, and in eClosed it only returns success. SSL_shutdown
// writes the close alert into toSend; a negative answer gives eUnexpected, and the state becomes
// eClosed either way.
QvResult CBareConn::close(QvMemWriter& toSend)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eHandshake && _state != eDataTransfer && _state != eClosed) {
        return parameterCheckFailed(QvError::eBadState,
                                    u"_connState == eHandshake || _connState == eDataTransfer || _connState == eClosed",
                                    QV_LOCATION);
    }
    QvResult result(QvError::eNoError);
    if (_state != eClosed) {
        CallbackBuffers buffers(_callback, nullptr, &toSend);
        // 0: our alert is written, the peer's not yet seen; 1: both done.
        if (SSL_shutdown(_ssl) < 0)
            result = QvResult(QvError::eUnexpected);
        // Leftover errors from the shutdown are dropped so that opensslFailure does not attach
        // them to a later result.
        ERR_clear_error();
    }
    _state = eClosed;
    return result;
}

QvResult CBareConn::isNameVerified(bool& verified)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eDataTransfer)
        return QvResult(QvError::ePreconditionFailed);
    verified = _nameVerified;
    return QvResult(QvError::eNoError);
}

QvResult CBareConn::isSessionReused()
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eDataTransfer)
        return QvResult(QvError::ePreconditionFailed);
    return QvResult(SSL_session_reused(_ssl) != 0 ? QvStatus::eYes : QvStatus::eNo);
}

QvResult CBareConn::getProtocolVersion(int32& version)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eDataTransfer)
        return QvResult(QvError::ePreconditionFailed);
    // Maps OpenSSL's version text to a number. Text missing from the table gives eNotFound when it
    // is "unknown" and eUnexpected otherwise, for example for "TLSv1.3".
    const std::string_view text = SSL_get_version(_ssl);
    struct Known {
        std::string_view text;
        int32 version;
    };
    static constexpr Known known[] = {
        {"SSLv2", 20}, {"SSLv3", 30}, {"TLSv1", 31}, {"TLSv1.1", 32}, {"TLSv1.2", 33},
    };
    for (const Known& entry : known) {
        if (text == entry.text) {
            version = entry.version;
            return QvResult(QvError::eNoError);
        }
    }
    if (text == "unknown")
        return failureAt(QvError::eNotFound, QV_LOCATION);
    return failureAt(QvError::eUnexpected, QV_LOCATION);
}

} // namespace linksec::stream::openssl
