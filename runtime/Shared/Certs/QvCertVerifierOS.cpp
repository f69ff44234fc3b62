/*
 * Verifies a DER certificate against the operating system's certificate stores through platform
 * chain engines. verify uses the local-machine engine for the root, system or all store policies.
 * When that does not give eNoError, it uses the current-user engine for the user or all policies.
 * Each attempt parses the certificate, checks its common name against the host, builds the chain
 * with the peer's extra certificates and maps the engine's policy status to a QvResult. create
 * checks both policy values before it builds a verifier.
 */
#include "runtime/Shared/Certs/QvCertVerifierOS.h"

#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "platform/certstore/CertStoreErrorCodes.h"
#include "platform/certstore/CertificateChainEngine.h"
#include "platform/certstore/CertificateContext.h"
#include "platform/certstore/CertificateNameMatch.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace {

using platform::certstore::CertificateChainEngine;
using platform::certstore::CertificateContext;
using platform::certstore::ChainPolicy;

// CERT_E_CN_NO_MATCH: the error a name mismatch reports.
constexpr uint32 kCertECnNoMatch = 0x800B010Fu;

// Where the policy status codes are explained.
constexpr const QvChar* kPolicyStatusReference = u"CERT_CHAIN_POLICY_STATUS structure, dwError member.";

// The message carries the failed condition as text, followed by the caller's location.
QvResult parameterCheckFailed(const QvChar* condition, const char* file, int32 line, const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(QvError::eBadParameter, u"Parameter check \"%s\" failed at %s.", condition, location.getText());
}

// Only the listed single values pass, so a combination such as 3 is rejected by create.
bool isKnownChainPolicy(int32 policy)
{
    return policy == QvCertVerifierOS::eCertPolicyNone || policy == QvCertVerifierOS::eCertPolicyBasic ||
           policy == QvCertVerifierOS::eCertPolicySSL || policy == QvCertVerifierOS::eCertPolicyCRL;
}

// eCertStoreAll (7) is accepted, but other combinations such as 3 (root with system) are rejected.
bool isKnownStorePolicy(int32 policy)
{
    return policy == QvCertVerifierOS::eCertStoreNone || policy == QvCertVerifierOS::eCertStoreRoot ||
           policy == QvCertVerifierOS::eCertStoreSystem || policy == QvCertVerifierOS::eCertStoreUser ||
           policy == QvCertVerifierOS::eCertStoreAll;
}

QvResult checkCommonName(const CertificateContext& certificate, const QvString& host)
{
    const std::u16string name = certificate.subjectCommonName();
    const std::u16string_view hostText(host.getText(), host.getLength());
    // Matching is left to the platform's rule. A mismatch becomes eBadCertificate, with the CN
    // mismatch code in the message.
    if (platform::certstore::hostMatchesCommonName(hostText, name))
        return QvResult();
    QvResult failure(QvSecurityError::eBadCertificate, u"BadCertificate. Common Name mismatch. Error code 0x%X.",
                     kCertECnNoMatch);
    return QvResult::errorReturned(failure, QV_LOCATION);
}

// The peer's other certificates; those that do not parse are left out, as a
// store add failure leaves them out of the chain search.
std::vector<CertificateContext> parseAdditional(const std::vector<QvMemBlock>& additional)
{
    std::vector<CertificateContext> parsed;
    parsed.reserve(additional.size());
    for (const QvMemBlock& block : additional) {
        std::optional<CertificateContext> context;
        const std::span<const std::uint8_t> bytes(block.getData(), block.getSize());
        // fromDer returns 0 on success; a nonzero code or an empty result drops the block without
        // reporting it.
        if (CertificateContext::fromDer(bytes, context) == 0 && context)
            parsed.push_back(std::move(*context));
    }
    return parsed;
}

} // namespace

QvCertVerifierOS::QvCertVerifierOS(int32 certChainPolicy, int32 certStorePolicy)
    : _chainPolicy(certChainPolicy), _storePolicy(certStorePolicy)
{
}

QvResult QvCertVerifierOS::create(int32 certChainPolicy, int32 certStorePolicy,
                                  std::shared_ptr<QvCertVerifierOS>& out)
{
    // The chain policy is checked first, so when both values are bad only the chain policy is
    // reported.
    if (!isKnownChainPolicy(certChainPolicy)) {
        return parameterCheckFailed(u"certChainPolicy == eCertPolicyNone || certChainPolicy == eCertPolicyBasic || "
                                    u"certChainPolicy == eCertPolicySSL || certChainPolicy == eCertPolicyCRL",
                                    QV_LOCATION);
    }
    if (!isKnownStorePolicy(certStorePolicy)) {
        return parameterCheckFailed(u"certStorePolicy == eCertStoreNone || certStorePolicy == eCertStoreRoot || "
                                    u"certStorePolicy == eCertStoreSystem || certStorePolicy == eCertStoreUser || "
                                    u"certStorePolicy == eCertStoreAll",
                                    QV_LOCATION);
    }
    QvCertVerifierOS* verifier = new (std::nothrow) QvCertVerifierOS(certChainPolicy, certStorePolicy);
    // On every failure path out is left as it was.
    if (verifier == nullptr)
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    out.reset(verifier);
    return QvResult();
}

QvResult QvCertVerifierOS::verify(const QvMemReader& certificate, const QvString& host,
                                  const std::vector<QvMemBlock>& additional) const
{
    // The result starts as eBadCertificate, so eCertStoreNone, which selects no engine, fails
    // without any check.
    QvResult result(QvSecurityError::eBadCertificate);
    if (_storePolicy == eCertStoreRoot || _storePolicy == eCertStoreSystem || _storePolicy == eCertStoreAll)
        result = _verifyWithEngine(certificate, host, additional, CertificateChainEngine::localMachine());
    // With eCertStoreAll, the user engine runs only after the machine engine fails, and its result
    // replaces the machine error.
    if (result.getCode() != QvError::eNoError && (_storePolicy == eCertStoreUser || _storePolicy == eCertStoreAll))
        result = _verifyWithEngine(certificate, host, additional, CertificateChainEngine::currentUser());
    return result;
}

QvResult QvCertVerifierOS::_verifyWithEngine(const QvMemReader& certificate, const QvString& host,
                                             const std::vector<QvMemBlock>& additional,
                                             const CertificateChainEngine& engine) const
{
    // The reader is only inspected and is not advanced, so a caller can pass the same reader
    // again.
    const uint8* der = certificate.getCurrentPointer();
    const uint32 size = certificate.getAvailable();
    if (der == nullptr || size == 0) {
        // A null or empty certificate gives eBadParameter, with a second line naming the null
        // certificate.
        QvResult failure = parameterCheckFailed(u"(pCertDER != 0) && (cbSize > 0)", QV_LOCATION);
        const QvString location = QvDebug::locationText(QV_LOCATION);
        failure.appendMessage(u"%s : NULL Certificate.", location.getText());
        return failure;
    }

    ChainPolicy policy;
    // Only Basic and SSL map to an engine policy. None and CRL are accepted by create but give
    // eNotImplemented on any verify call that reaches an engine.
    if (_chainPolicy == eCertPolicyBasic) {
        policy = ChainPolicy::Base;
    } else if (_chainPolicy == eCertPolicySSL) {
        policy = ChainPolicy::Ssl;
    } else {
        QvResult failure(QvError::eNotImplemented, u"Policy not implemented %d.", _chainPolicy);
        return QvResult::errorReturned(failure, QV_LOCATION);
    }

    std::optional<CertificateContext> context;
    const uint32 parseError = CertificateContext::fromDer(std::span<const std::uint8_t>(der, size), context);
    if (parseError != 0 || !context) {
        // The parse error code is put into the message; an empty result with code 0 reports 0x0.
        QvResult failure(QvSecurityError::eBadCertificate,
                         u"BadCertificate. CertCreateCertificateContext() failed.Error code 0x%X.", parseError);
        return QvResult::errorReturned(failure, QV_LOCATION);
    }

    // The name is checked before the chain is built, so a mismatch returns without any chain work.
    if (host.getLength() != 0) {
        QvResult nameCheck = checkCommonName(*context, host);
        if (nameCheck.failed())
            return QvResult::errorReturned(nameCheck, QV_LOCATION);
    }

    const std::vector<CertificateContext> others = parseAdditional(additional);
    const platform::certstore::ChainVerification verification = engine.verify(*context, others, policy);
    // A failure to build the chain gives eUnexpected rather than eBadCertificate; the policy
    // status is consulted only after a successful build.
    if (verification.buildError != 0) {
        QvResult failure(QvError::eUnexpected, u"Error building cert chain. Error code 0x%X.",
                         verification.buildError);
        return QvResult::errorReturned(failure, QV_LOCATION);
    }
    if (verification.policyStatus == platform::certstore::kCertOk)
        return QvResult(QvError::eNoError);
    // An expired certificate differs from other policy failures only in its message; both give
    // eBadCertificate.
    if (verification.policyStatus == platform::certstore::kCertEExpired) {
        QvResult failure(QvSecurityError::eBadCertificate, u"Certificate has expired. Policy status code 0x%X . Ref %s",
                         verification.policyStatus, kPolicyStatusReference);
        return QvResult::errorReturned(failure, QV_LOCATION);
    }
    QvResult failure(QvSecurityError::eBadCertificate, u"Certificate chain is invalid.Policy status code 0x%X . Ref %s",
                     verification.policyStatus, kPolicyStatusReference);
    return QvResult::errorReturned(failure, QV_LOCATION);
}
