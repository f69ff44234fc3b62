/*
 * Builds and checks a certificate's chain with OpenSSL on each call to verify. A fresh X509_STORE
 * gets the folder lookup of the engine's trusted folders, the caller's extra certificates become
 * the untrusted intermediates, and X509_verify_cert builds the chain. Its result becomes a
 * ChainVerification: resource and internal failures land in buildError, and verification failures
 * are mapped by policyStatusFor onto CryptoAPI policy statuses. The engine holds only its folder
 * list, so calls share no state of their own.
 */
#include "platform/certstore/CertificateChainEngine.h"

#include "platform/certstore/CertStoreErrorCodes.h"
#include "platform/certstore/CertificateStoreLocation.h"
#include "platform/certstore/StoreFolderLookup.h"
#include "platform/openssl/OpensslErrorQueueMark.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <utility>

namespace platform::certstore {

namespace {

using Store = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)>;

struct CertificateStackFree {
    // The stack only borrows the certificates; their contexts own them.
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using CertificateStack = std::unique_ptr<STACK_OF(X509), CertificateStackFree>;

// The CryptoAPI policy status for an OpenSSL verification error.
std::uint32_t policyStatusFor(int verifyError)
{
    // Several OpenSSL errors fold into one status; for example both X509_V_ERR_CERT_HAS_EXPIRED
    // and X509_V_ERR_CERT_NOT_YET_VALID become kCertEExpired, so the policy status does not tell
    // the two apart.
    switch (verifyError) {
    case X509_V_OK:
        return kCertOk;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return kCertEExpired;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
        return kCertEUntrustedRoot;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return kTrustECertSignature;
    case X509_V_ERR_INVALID_PURPOSE:
        return kCertEWrongUsage;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
        return kTrustEBasicConstraints;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
        return kCertECritical;
    case X509_V_ERR_CERT_REVOKED:
        return kCryptERevoked;
    default:
        // Issuer not found, chain too long and whatever else keeps the chain
        // from reaching a trusted root.
        return kCertEChaining;
    }
}

}  // namespace

CertificateChainEngine::CertificateChainEngine(std::vector<std::filesystem::path> trustedFolders)
    : _trustedFolders(std::move(trustedFolders))
{
}

CertificateChainEngine CertificateChainEngine::localMachine()
{
    return CertificateChainEngine({machineStoreFolder()});
}

CertificateChainEngine CertificateChainEngine::currentUser()
{
    // The user folder comes first, so for a subject present in both stores the lookup answers from
    // the user's files. An empty user folder is skipped by the lookup, leaving only the machine
    // store.
    return CertificateChainEngine({userStoreFolder(), machineStoreFolder()});
}

ChainVerification CertificateChainEngine::verify(const CertificateContext& certificate,
                                                 std::span<const CertificateContext> additional,
                                                 ChainPolicy policy,
                                                 std::optional<std::time_t> at) const
{
    platform::openssl::OpensslErrorQueueMark keepQueue;

    // A new store per call is what keeps no trust between calls: the certificates loaded into it
    // are freed with it when verify returns.
    Store store(X509_STORE_new(), &X509_STORE_free);
    if (store == nullptr) {
        return {kEOutOfMemory, 0};
    }
    if (!addStoreFolderLookup(store.get(), _trustedFolders)) {
        return {kEOutOfMemory, 0};
    }

    CertificateStack untrusted(sk_X509_new_null());
    if (untrusted == nullptr) {
        return {kEOutOfMemory, 0};
    }
    // The stack only borrows each certificate from additional, which outlives the context built
    // below.
    for (const auto& extra : additional) {
        if (sk_X509_push(untrusted.get(), extra.x509()) <= 0) {
            return {kEOutOfMemory, 0};
        }
    }

    StoreContext context(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    if (context == nullptr || X509_STORE_CTX_init(context.get(), store.get(), certificate.x509(), untrusted.get()) != 1) {
        return {kEOutOfMemory, 0};
    }
    // Base leaves the purpose unset, so no usage is required of the chain.
    if (policy == ChainPolicy::Ssl && X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER) != 1) {
        return {kEUnexpected, 0};
    }
    if (at.has_value()) {
        X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context.get()), *at);
    }

    // X509_verify_cert answers 1 for a trusted chain, 0 when verification failed with the reason
    // in the context's error, and a negative value when it could not run at all.
    const int verified = X509_verify_cert(context.get());
    if (verified == 1) {
        return {0, kCertOk};
    }
    const int verifyError = X509_STORE_CTX_get_error(context.get());
    if (verified < 0 || verifyError == X509_V_ERR_OUT_OF_MEM) {
        return {verifyError == X509_V_ERR_OUT_OF_MEM ? kEOutOfMemory : kEUnexpected, 0};
    }
    // For example, an intermediate that has expired yields X509_V_ERR_CERT_HAS_EXPIRED, so the
    // answer is buildError 0 and policyStatus kCertEExpired.
    const std::uint32_t status = policyStatusFor(verifyError);
    // A failed verification always reports an error; should it not, fail closed.
    return {0, status == kCertOk ? kCertEChaining : status};
}

}  // namespace platform::certstore
