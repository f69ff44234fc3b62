#pragma once
// The common part of the certificate loaders: the two stores, the current
// set, and choosing the set through a policy.

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/LinkSec/Crypto/ICertificateLoader.h"

namespace comm::crypto {

class AbstractCertificateLoader : public ICertificateLoader
{
public:
    enum CertificateSet : int32
    {
        eSetNone = 0,
        eSetLive = 1,
        eSetTest = 2,
    };

    AbstractCertificateLoader() = default;
    AbstractCertificateLoader(const AbstractCertificateLoader&) = delete;
    AbstractCertificateLoader& operator=(const AbstractCertificateLoader&) = delete;

    QvMemStore& getTrustedCerts() override { return _trustedCerts; }
    QvMemStore& getIdentity() override { return _identity; }
    bool isLive() const override { return _currentSet == eSetLive; }
    bool isTest() const override { return _currentSet == eSetTest; }
    QvResult load(ICertificatePolicy& policy) override;
    QvResult reload() override;

private:
    // Loads the set, logs the outcome and records a loaded set as current.
    QvResult _load(int32 set);

    QvMemStore _trustedCerts;
    QvMemStore _identity;
    int32 _currentSet = eSetNone;
};

} // namespace comm::crypto
