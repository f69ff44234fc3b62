#pragma once
// Loads the trusted sets compiled into the program. The default load follows
// the process-wide certificate policy, and is the live set without one.

#include "sockets/LinkSec/Crypto/AbstractCertificateLoader.h"

namespace comm::crypto {

class EmbeddedCertificateLoader : public AbstractCertificateLoader
{
public:
    EmbeddedCertificateLoader() = default;

    QvResult loadDefault() override;
    QvResult loadLive() override;
    QvResult loadTest() override;
};

} // namespace comm::crypto
