/*
 * Builds a decrypting cipher by passing eDecrypt and every argument unchanged to the shared
 * QvOpensslCipher set-up.
 */
#include "runtime/Shared/NewCrypto/QvOpensslDecryptor.h"

QvResult QvOpensslDecryptor::create(const std::shared_ptr<IKey>& key, QvMemReader& iv, const EVP_CIPHER* cipherMethod,
                             int32 padding, std::shared_ptr<ICipher>& out)
{
    return _create(Direction::eDecrypt, key, iv, cipherMethod, padding, out);
}
