#pragma once
// Checks a server certificate against the system's certificate stores: builds
// its chain to a trusted root, verifies the chain under a chain policy and
// compares the certificate's common name with the host. The TLS layer asks it
// as the second opinion after its own embedded trusted set.
//
// A verifier holds only its two policies; every call opens and frees its own
// objects, so one verifier may be used from several threads.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Strings/QvString.h"

namespace platform::certstore {
class CertificateChainEngine;
}

class QvCertVerifierOS
{
public:
    enum CertChainPolicy : int32
    {
        eCertPolicyNone = 0,
        eCertPolicyBasic = 1,
        eCertPolicySSL = 2,
        eCertPolicyCRL = 4,
    };

    enum CertStorePolicy : int32
    {
        eCertStoreNone = 0,
        eCertStoreRoot = 1,
        eCertStoreSystem = 2,
        eCertStoreUser = 4,
        eCertStoreAll = 7,
    };

    // eBadParameter for a policy value outside the two lists.
    static QvResult create(int32 certChainPolicy, int32 certStorePolicy, std::shared_ptr<QvCertVerifierOS>& out);

    virtual ~QvCertVerifierOS() = default;
    QvCertVerifierOS(const QvCertVerifierOS&) = delete;
    QvCertVerifierOS& operator=(const QvCertVerifierOS&) = delete;

    // eNoError when the certificate (DER, the reader's remaining bytes; the
    // reader is not advanced) chains to a trusted root under the policy and its
    // common name matches the host. An empty host skips the name check only.
    // additional: the other certificates the peer sent (DER), to build the
    // chain with; repeats do no harm.
    virtual QvResult verify(const QvMemReader& certificate, const QvString& host,
                            const std::vector<QvMemBlock>& additional) const;

    int32 getChainPolicy() const { return _chainPolicy; }
    int32 getStorePolicy() const { return _storePolicy; }

protected:
    QvCertVerifierOS(int32 certChainPolicy, int32 certStorePolicy);

private:
    QvResult _verifyWithEngine(const QvMemReader& certificate, const QvString& host,
                               const std::vector<QvMemBlock>& additional,
                               const platform::certstore::CertificateChainEngine& engine) const;

    int32 _chainPolicy;
    int32 _storePolicy;
};
