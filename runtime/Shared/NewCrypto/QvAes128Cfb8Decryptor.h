#pragma once
// AES-128 in CFB mode with 8-bit feedback (NIST SP 800-38A), decryption: a
// 16-byte key, a 16-byte IV, and output exactly as long as its input.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class ICipher;
class IKey;
class QvMemReader;

class QvAes128Cfb8Decryptor
{
public:
    QvAes128Cfb8Decryptor() = delete;

    // ePreconditionFailed when the library manager is not initialised; the
    // failures of QvOpensslDecryptor::create (key and IV sizes).
    static QvResult create(const std::shared_ptr<IKey>& key, QvMemReader& iv, std::shared_ptr<ICipher>& out,
                           int32 padding);
    // 16.
    static uint32 getIvSizeBytes();
};
