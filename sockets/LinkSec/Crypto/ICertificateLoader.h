#pragma once
// The source of a TLS context's certificates: the trusted PEM text, the
// identity text, and which embedded set is loaded.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Memory/QvMemStore.h"

namespace comm::crypto {

class ICertificatePolicy;

class ICertificateLoader
{
public:
    virtual QvMemStore& getTrustedCerts() = 0;
    virtual QvMemStore& getIdentity() = 0;
    // True when the live set is the one loaded.
    virtual bool isLive() const = 0;
    // True when the test set is the one loaded.
    virtual bool isTest() const = 0;
    virtual ~ICertificateLoader() = default;
    // Loads the set that the policy selects.
    virtual QvResult load(ICertificatePolicy& policy) = 0;
    virtual QvResult loadDefault() = 0;
    // Loads the current set again; eBadStatus when none was loaded.
    virtual QvResult reload() = 0;
    virtual QvResult loadLive() = 0;
    virtual QvResult loadTest() = 0;
};

} // namespace comm::crypto
