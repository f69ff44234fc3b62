/*
 * The answer depends only on the flag: 5 gives eYes, 0 gives eNo.
 */
#include "sockets/LinkSec/Crypto/SimpleCertificatePolicy.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::crypto {

QvResult SimpleCertificatePolicy::check()
{
    return QvResult(_live != 0 ? QvStatus::eYes : QvStatus::eNo);
}

} // namespace comm::crypto
