#pragma once
// Decryption with an OpenSSL cipher method (see QvOpensslCipher).

#include "runtime/Shared/NewCrypto/QvOpensslCipher.h"

class QvOpensslDecryptor : public QvOpensslCipher
{
public:
    QvOpensslDecryptor() = delete;

    // The IV is the bytes available to the reader, which does not move.
    static QvResult create(const std::shared_ptr<IKey>& key, QvMemReader& iv, const EVP_CIPHER* cipherMethod,
                           int32 padding, std::shared_ptr<ICipher>& out);
};
