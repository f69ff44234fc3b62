#pragma once
// The security settings of an endpoint: the file of trusted peer addresses, the
// certificate files of its identity and of its trust anchor, the certificate
// library and the expiry of the identity. The defaults name the test
// certificates; whether the test trust anchor may be trusted is decided by the
// crypto handler, which trusts it only with allowTestCerts set.

#include <memory>
#include <vector>

#include "comm/config/IConfig.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::io {

class LoadedCertificate;

class SecurityConfig : public config::IConfig
{
public:
    // "secureIPs", "secureIPsFile", "library", "identity", "trusted", "expiration",
    // "daysToExpire" ((expiryTime - now) / 86400, whole days, platform time),
    // "allowTestCerts", "loadedTestCerts".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    QvString secureIPsFile{u"secureips.cfg"};
    QvString secureIPs;
    std::vector<std::shared_ptr<LoadedCertificate>> certificates;
    QvString library;
    QvString trusted{u"TrustedTestCertificate.scf"};
    QvString identity{u"IdentityTestCertificate.scf"};
    QvString expiration;
    int64 expiryTime = 0; // seconds since 1970
    uint8 allowTestCerts = 0;
    uint8 loadedTestCerts = 0;
};

} // namespace comm::io
