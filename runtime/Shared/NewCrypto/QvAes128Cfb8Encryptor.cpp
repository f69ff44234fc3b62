/*
 * Builds an AES-128 CFB8 encryptor: create first checks that the library manager is ready, then
 * hands key, IV and padding to QvOpensslEncryptor with OpenSSL's cipher, adding its own location
 * to any failure; getIvSizeBytes asks OpenSSL for that cipher's IV length.
 */
#include "runtime/Shared/NewCrypto/QvAes128Cfb8Encryptor.h"

#include <openssl/evp.h>

#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"
#include "runtime/Shared/NewCrypto/QvOpensslEncryptor.h"

QvResult QvAes128Cfb8Encryptor::create(const std::shared_ptr<IKey>& key, QvMemReader& iv, std::shared_ptr<ICipher>& out,
                                int32 padding)
{
    if (!QvCryptoResults::isManagerReady(brqcrypto::openssl::LibraryMgr::getInstance())) {
        return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    }
    const QvResult result = QvOpensslEncryptor::create(key, iv, EVP_aes_128_cfb8(), padding, out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

uint32 QvAes128Cfb8Encryptor::getIvSizeBytes()
{
    return static_cast<uint32>(EVP_CIPHER_get_iv_length(EVP_aes_128_cfb8()));
}
