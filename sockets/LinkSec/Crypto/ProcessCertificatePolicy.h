#pragma once
// The process-wide certificate policy: empty unless the host program sets one.
// A default load reads it; without one the live set is loaded.

#include <memory>

#include "sockets/LinkSec/Crypto/ICertificatePolicy.h"

namespace comm::crypto {

// The current policy (empty when none). Any thread.
std::shared_ptr<ICertificatePolicy> processCertificatePolicy();
// Installs the policy (empty removes it); answers the one it replaces.
std::shared_ptr<ICertificatePolicy> setProcessCertificatePolicy(std::shared_ptr<ICertificatePolicy> policy);

} // namespace comm::crypto
