/*
 * Fills the trusted store from CTrustedCerts' compiled-in live or test certificates. The base
 * class chooses which of loadLive or loadTest to call and records the set once it loads.
 */
#include "sockets/LinkSec/Crypto/EmbeddedCertificateLoader.h"

#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"
#include "sockets/LinkSec/Crypto/SimpleCertificatePolicy.h"
#include "sockets/LinkSec/LinkSecResults.h"
#include "sockets/LinkSec/Stream/Certs/CTrustedCerts.h"

namespace comm::crypto {

using linksec::stream::certs::CTrustedCerts;

QvResult EmbeddedCertificateLoader::loadDefault()
{
    const std::shared_ptr<ICertificatePolicy> policy = processCertificatePolicy();
    // The fixed live policy is built on every call but used only when no process policy is
    // installed.
    SimpleCertificatePolicy live(1);
    const QvResult loaded = load(policy ? *policy : live);
    return loaded.failed() ? linksec::withLocation(loaded, QV_LOCATION) : loaded;
}

QvResult EmbeddedCertificateLoader::loadLive()
{
    // Only the trusted store is filled here; the identity store is left untouched.
    const QvResult copied = CTrustedCerts::setLiveCerts(getTrustedCerts());
    return copied.failed() ? linksec::withLocation(copied, QV_LOCATION) : copied;
}

QvResult EmbeddedCertificateLoader::loadTest()
{
    const QvResult copied = CTrustedCerts::setTestCerts(getTrustedCerts());
    return copied.failed() ? linksec::withLocation(copied, QV_LOCATION) : copied;
}

} // namespace comm::crypto
