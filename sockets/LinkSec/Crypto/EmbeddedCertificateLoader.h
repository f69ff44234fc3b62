#pragma once
// Loads the trusted sets compiled into the program. No process-wide policy is
// installed in this system, so the default load is the live set.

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
