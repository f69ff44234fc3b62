#include "sockets/LinkSec/Stream/OpenSSL/CLibraryUtils.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/OpenSSL/OpensslErrors.h"
#include "runtime/Shared/Strings/QvSecureZero.h"
#include "sockets/LinkSec/LinkSecResults.h"

namespace linksec::stream::openssl::CLibraryUtils {

namespace {

constexpr const QvChar* kAddTrustedCertsFunction = u"linksec::stream::openssl::CLibraryUtils::addTrustedCerts";

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

bool managerReady()
{
    const std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager = brqcrypto::openssl::LibraryMgr::getInstance();
    return manager && manager->isInitialized();
}

QvResult opensslFailure(int32 code, const char* file, int32 line, const char* function)
{
    return brqcrypto::openssl::appendOpensslErrors(failureAt(code, file, line, function));
}

// The pass phrase, wiped and detached from the context on every path.
class PassPhraseScope
{
public:
    PassPhraseScope(SSL_CTX* context, std::string phrase) : _context(context), _phrase(std::move(phrase))
    {
        SSL_CTX_set_default_passwd_cb_userdata(_context, _phrase.data());
    }
    ~PassPhraseScope()
    {
        SSL_CTX_set_default_passwd_cb_userdata(_context, nullptr);
        secureZero(_phrase.data(), _phrase.size());
    }
    PassPhraseScope(const PassPhraseScope&) = delete;
    PassPhraseScope& operator=(const PassPhraseScope&) = delete;
    // The zero-terminated pass phrase.
    void* userData() { return _phrase.data(); }

private:
    SSL_CTX* _context;
    std::string _phrase;
};

// Reads the next certificate of the BIO and refuses one that is not valid now.
QvResult readValidCertificate(BIO* bio, void* userData, X509Ptr& certificate)
{
    certificate.reset(PEM_read_bio_X509(bio, nullptr, passPhraseCallback, userData));
    if (!certificate)
        return opensslFailure(QvError::eBadFormat, QV_LOCATION);
    bool expired = true;
    const QvResult checked = isExpired(certificate.get(), expired);
    if (checked.failed())
        return withLocation(checked, QV_LOCATION);
    if (expired)
        return failureAt(QvSecurityError::eCertificateExpired, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

// The certificate chain text of an identity: the PEM certificates, or with a
// client certificate block that block as the leaf followed by the PEM
// certificates from the second on.
QvResult identityChainText(std::string_view text, bool clientRole, std::string& chain)
{
    std::size_t offset = 0;
    std::size_t length = 0;
    const std::size_t clientBegin = text.find(kClientCertificateBegin);
    const std::size_t clientEnd = clientBegin == std::string_view::npos ? std::string_view::npos
                                                                        : text.find(kClientCertificateEnd, clientBegin);
    if (!clientRole || clientEnd == std::string_view::npos) {
        const QvResult found = findPemBlock(text, 0, kCertificateBegin, kCertificateEnd, true, offset, length);
        if (found.failed())
            return withLocation(found, QV_LOCATION);
        chain.assign(text.substr(offset, length));
        return QvResult(QvError::eNoError);
    }
    const std::size_t bodyStart = clientBegin + kClientCertificateBegin.size();
    if (clientEnd < bodyStart)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    // The first PEM certificate is replaced by the client block.
    std::size_t firstOffset = 0;
    std::size_t firstLength = 0;
    QvResult found = findPemBlock(text, 0, kCertificateBegin, kCertificateEnd, false, firstOffset, firstLength);
    if (found.succeeded())
        found = findPemBlock(text, firstOffset + firstLength, kCertificateBegin, kCertificateEnd, true, offset, length);
    if (found.failed())
        return withLocation(found, QV_LOCATION);
    chain.assign(kCertificateBegin);
    chain.append(text.substr(bodyStart, clientEnd - bodyStart));
    chain.append(kCertificateEnd);
    chain.append("\n");
    chain.append(text.substr(offset, length));
    return QvResult(QvError::eNoError);
}

} // namespace

int passPhraseCallback(char* buffer, int size, int, void* userData)
{
    if (size <= 0 || buffer == nullptr || userData == nullptr)
        return 0;
    const char* phrase = static_cast<const char*>(userData);
    const std::size_t length = std::min(std::strlen(phrase), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, phrase, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

QvResult initLibrary()
{
    if (!managerReady())
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    if (OPENSSL_init_ssl(0, nullptr) != 1)
        return opensslFailure(QvError::eUnexpected, QV_LOCATION);
    RAND_status();
    return QvResult(QvError::eNoError);
}

QvResult createMemoryBio(const void* bytes, std::size_t length, BIO*& bio)
{
    bio = length > 0x7FFFFFFF ? nullptr : BIO_new_mem_buf(bytes, static_cast<int>(length));
    if (bio == nullptr)
        return opensslFailure(QvError::eNoMemory, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult findPemBlock(std::string_view text, std::size_t start, std::string_view beginMarker,
                      std::string_view endMarker, bool lastEnd, std::size_t& offset, std::size_t& length)
{
    if (start > text.size())
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    // Text after a zero byte is not part of the text.
    const std::string_view rest = text.substr(start, text.substr(start).find('\0'));
    std::size_t blockStart = 0;
    if (!beginMarker.empty()) {
        blockStart = rest.find(beginMarker);
        if (blockStart == std::string_view::npos)
            return QvResult(QvError::eNotFound);
    }
    std::size_t blockEnd = rest.size();
    if (!endMarker.empty()) {
        std::size_t found = rest.find(endMarker, blockStart);
        if (found == std::string_view::npos)
            return QvResult(QvError::eNotFound);
        if (lastEnd)
            found = rest.rfind(endMarker);
        blockEnd = found + endMarker.size();
    }
    if (blockEnd < blockStart)
        return failureAt(QvError::eUnexpected, QV_LOCATION);
    offset = start + blockStart;
    length = blockEnd - blockStart;
    return QvResult(QvError::eNoError);
}

QvResult isExpired(X509* certificate, bool& expired)
{
    expired = true;
    if (!managerReady() || certificate == nullptr)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    const int notBefore = X509_cmp_current_time(X509_get0_notBefore(certificate));
    if (notBefore == 0)
        return opensslFailure(QvError::eBadFormat, QV_LOCATION);
    if (notBefore < 0) {
        const int notAfter = X509_cmp_current_time(X509_get0_notAfter(certificate));
        if (notAfter == 0)
            return opensslFailure(QvError::eBadFormat, QV_LOCATION);
        if (notAfter > 0)
            expired = false;
    }
    return QvResult(QvError::eNoError);
}

QvResult addTrustedCert(std::string_view text, std::size_t offset, std::size_t length, SSL_CTX* context)
{
    if (context == nullptr || offset > text.size() || length > text.size() - offset)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    BIO* rawBio = nullptr;
    QvResult result = createMemoryBio(text.data() + offset, length, rawBio);
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    const BioPtr bio(rawBio);
    const X509Ptr certificate(PEM_read_bio_X509_AUX(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate)
        return opensslFailure(QvError::eBadFormat, QV_LOCATION);
    bool expired = true;
    result = isExpired(certificate.get(), expired);
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    if (expired)
        return failureAt(QvSecurityError::eCertificateExpired, QV_LOCATION);
    if (X509_STORE_add_cert(SSL_CTX_get_cert_store(context), certificate.get()) != 1)
        return opensslFailure(QvError::eNoMemory, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult addTrustedCerts(std::string_view text, SSL_CTX* context)
{
    struct ScopeLine {
        ~ScopeLine()
        {
            QvDebug::logMessage(0, kAddTrustedCertsFunction, nullptr, u"<<< %s",
                                u"linksec::stream::openssl::CLibraryUtils::addTrustedCerts()");
        }
    } scopeLine;

    if (!managerReady())
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    uint32 installed = 0;
    uint32 index = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t offset = 0;
        std::size_t length = 0;
        const QvResult found = findPemBlock(text, start, kCertificateBegin, kCertificateEnd, false, offset, length);
        if (found.getCode() == QvError::eNotFound)
            break;
        if (found.failed())
            return withLocation(found, QV_LOCATION);
        ++index;
        const QvResult added = addTrustedCert(text, offset, length, context);
        if (added.getCode() == QvSecurityError::eCertificateExpired) {
            QvDebug::logMessage(0, kAddTrustedCertsFunction, nullptr, u"%s - Trusted Certificate at index %u expired.",
                                u"## SLS ", index);
        } else if (added.failed()) {
            return added;
        } else {
            ++installed;
        }
        start = offset + length;
        if (start >= text.size())
            break;
    }
    if (installed == 0)
        return failureAt(QvError::eNotFound, QV_LOCATION);
    QvDebug::logMessage(0, kAddTrustedCertsFunction, nullptr,
                        u"%s - Successfully installed %u trusted certificate(s).", u"## SLS ", installed);
    return QvResult(QvError::eNoError);
}

QvResult loadIdentity(std::string_view text, bool clientRole, SSL_CTX* context)
{
    if (!managerReady() || context == nullptr)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);

    std::size_t offset = 0;
    std::size_t length = 0;
    QvResult result = findPemBlock(text, 0, {}, "\n", false, offset, length);
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    PassPhraseScope phrase(context, std::string(text.substr(0, length - 1)));

    std::string chain;
    result = identityChainText(text, clientRole, chain);
    if (result.failed())
        return withLocation(result, QV_LOCATION);

    BIO* rawBio = nullptr;
    result = createMemoryBio(chain.data(), chain.size(), rawBio);
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    const BioPtr chainBio(rawBio);
    X509Ptr certificate;
    result = readValidCertificate(chainBio.get(), phrase.userData(), certificate);
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    if (SSL_CTX_use_certificate(context, certificate.get()) != 1)
        return opensslFailure(QvError::eNoMemory, QV_LOCATION);
    // Whatever follows the last certificate (a line end) is not another one.
    while (BIO_pending(chainBio.get()) > 0 && BIO_ctrl(chainBio.get(), BIO_CTRL_EOF, 0, nullptr) == 0) {
        const std::string_view left(chain.data() + chain.size() - BIO_pending(chainBio.get()),
                                    static_cast<std::size_t>(BIO_pending(chainBio.get())));
        if (left.find(kCertificateBegin) == std::string_view::npos)
            break;
        result = readValidCertificate(chainBio.get(), phrase.userData(), certificate);
        if (result.failed())
            return withLocation(result, QV_LOCATION);
        if (SSL_CTX_add_extra_chain_cert(context, certificate.get()) != 1)
            return opensslFailure(QvError::eNoMemory, QV_LOCATION);
        certificate.release(); // the context owns it now
    }

    result = findPemBlock(text, 0, kRsaKeyBegin, kRsaKeyEnd, false, offset, length);
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    result = createMemoryBio(text.data() + offset, length, rawBio);
    if (result.failed())
        return withLocation(result, QV_LOCATION);
    const BioPtr keyBio(rawBio);
    const std::unique_ptr<EVP_PKEY, KeyFree> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, passPhraseCallback, phrase.userData()));
    if (!key)
        return opensslFailure(QvError::eBadFormat, QV_LOCATION);
    if (SSL_CTX_use_PrivateKey(context, key.get()) != 1)
        return opensslFailure(QvError::eNoMemory, QV_LOCATION);
    if (SSL_CTX_check_private_key(context) != 1)
        return opensslFailure(QvError::eBadParameter, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult certificateText(X509* certificate, QvString& text)
{
    if (!managerReady() || certificate == nullptr)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return opensslFailure(QvError::eNoMemory, QV_LOCATION);
    char name[1024];
    BIO_printf(bio.get(), "Subject Name:<%s>\n", X509_NAME_oneline(X509_get_subject_name(certificate), name, sizeof name));
    BIO_printf(bio.get(), "Issuer Name:<%s>\n", X509_NAME_oneline(X509_get_issuer_name(certificate), name, sizeof name));
    PEM_write_bio_X509(bio.get(), certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    const QvResult assigned = text.assignUTF8(data, static_cast<int32>(size));
    if (assigned.failed())
        return withLocation(assigned, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

} // namespace linksec::stream::openssl::CLibraryUtils
