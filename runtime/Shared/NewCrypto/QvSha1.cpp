/*
 * Makes a SHA-1 hash by first checking the library manager, then passing OpenSSL's SHA-1 method to
 * QvOpensslHash::create and adding this location to any failure.
 */
#include "runtime/Shared/NewCrypto/QvSha1.h"

#include <openssl/evp.h>

#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"
#include "runtime/Shared/NewCrypto/QvOpensslHash.h"

QvResult QvSha1::create(std::shared_ptr<IHash>& out)
{
    if (!QvCryptoResults::isManagerReady(brqcrypto::openssl::LibraryMgr::getInstance())) {
        return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    }
    const QvResult result = QvOpensslHash::create(EVP_sha1(), out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}
