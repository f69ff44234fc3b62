#pragma once
// A fixed choice: a non-zero flag selects the live set, zero the test set.

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/LinkSec/Crypto/ICertificatePolicy.h"

namespace comm::crypto {

class SimpleCertificatePolicy : public ICertificatePolicy
{
public:
    explicit SimpleCertificatePolicy(int32 live) : _live(live) {}

    // QvStatus::eYes for a non-zero flag, else QvStatus::eNo.
    QvResult check() override;

private:
    int32 _live;
};

} // namespace comm::crypto
