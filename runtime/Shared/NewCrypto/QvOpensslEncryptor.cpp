/*
 * Builds an encrypting cipher by passing eEncrypt and every argument unchanged to the shared
 * QvOpensslCipher set-up.
 */
#include "runtime/Shared/NewCrypto/QvOpensslEncryptor.h"

QvResult QvOpensslEncryptor::create(const std::shared_ptr<IKey>& key, QvMemReader& iv, const EVP_CIPHER* cipherMethod,
                             int32 padding, std::shared_ptr<ICipher>& out)
{
    return _create(Direction::eEncrypt, key, iv, cipherMethod, padding, out);
}
