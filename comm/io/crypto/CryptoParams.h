#pragma once
// What the crypto builder, its factory and every handler it makes share: the
// mode, the settings, the counters and the certificate loader.

#include <memory>

#include "comm/io/crypto/CryptoConfig.h"
#include "comm/io/crypto/CryptoMode.h"
#include "comm/io/crypto/CryptoStats.h"
#include "sockets/LinkSec/Crypto/ICertificateLoader.h"

namespace comm::io::crypto {

struct CryptoParams
{
    CryptoMode mode;
    std::shared_ptr<CryptoConfig> config;
    std::shared_ptr<CryptoStats> stats;
    std::shared_ptr<comm::crypto::ICertificateLoader> loader;
    // Join the packets of one push or pull into one buffer before crypto work.
    bool coalesce = true;
};

// "ongoing" and the like are shared by handlers that may end in any order: a
// count never goes below 0.
inline void countDown(uint64& counter)
{
    if (counter > 0) --counter;
}

} // namespace comm::io::crypto
