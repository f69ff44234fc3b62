/*
 * Fills a caller's store with one of two embedded PEM texts, copying their length only and leaving
 * out the terminating zero.
 */
#include "sockets/LinkSec/Stream/Certs/CTrustedCerts.h"

#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/LinkSecResults.h"
#include "sockets/LinkSec/Stream/Certs/CTrustedCertsData.h"

namespace linksec::stream::certs {

QvResult CTrustedCerts::setLiveCerts(QvMemStore& store)
{
    return setCerts(kLiveTrustedCerts, store);
}

QvResult CTrustedCerts::setTestCerts(QvMemStore& store)
{
    return setCerts(kTestTrustedCerts, store);
}

QvResult CTrustedCerts::setCerts(const char* text, QvMemStore& store)
{
    // The store is resized to the text's length before the copy. For empty text the copy is
    // skipped and the store ends up empty.
    const uint32 length = static_cast<uint32>(std::strlen(text));
    const int32 resized = store.resize(length);
    if (qvFailed(resized))
        return failureAt(resized, QV_LOCATION);
    if (length != 0)
        std::memcpy(store.getData(), text, length);
    return QvResult(QvError::eNoError);
}

} // namespace linksec::stream::certs
