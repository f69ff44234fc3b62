#pragma once
// The cipher over OpenSSL's EVP cipher interface that QvOpensslEncryptor and
// QvOpensslDecryptor are: the two differ only in direction. One call handles at
// most 2^28 - 1 bytes. Making, using or destroying one while the library
// manager is not initialised is a broken contract.

#include <memory>

#include <openssl/types.h>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/NewCrypto/ICipher.h"

class IKey;

namespace brqcrypto::openssl {
class LibraryMgr;
}

class QvOpensslCipher : public ICipher
{
public:
    enum class Direction
    {
        eEncrypt,
        eDecrypt,
    };

    ~QvOpensslCipher() override;

    // eBadParameter for 2^28 bytes or more; a failed OpenSSL call.
    int32 process(QvMemReader& input, QvMemWriter& output) override;
    // ePreconditionFailed without the library manager, the IV check of the
    // set-up, a failed OpenSSL call. The padding setting is not applied again.
    QvResult reset(QvMemReader& iv) override;
    uint32 keyLengthBytes() override { return _keyLengthBytes; }
    uint32 blockSizeBytes() override { return _blockSizeBytes; }
    uint32 ivSizeBytes() override { return _ivSizeBytes; }

protected:
    // Makes the cipher and sets it up: ePreconditionFailed without the library
    // manager; eBadParameter "Parameter check ..." with the line "Invalid key
    // type: ...", "Invalid key size: ..." or "Invalid iv size: ..." (encryptor) /
    // "Invalid IV size: ..." (decryptor); eNoMemory; a failed OpenSSL call.
    static QvResult _create(Direction direction, const std::shared_ptr<IKey>& key, QvMemReader& iv,
                            const EVP_CIPHER* cipherMethod, int32 padding, std::shared_ptr<ICipher>& out);

private:
    QvOpensslCipher(Direction direction, std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager,
                    EVP_CIPHER_CTX* context, const EVP_CIPHER* cipherMethod);
    QvResult _setUp(const std::shared_ptr<IKey>& key, QvMemReader& iv, int32 padding);
    QvResult _checkIv(const QvMemReader& iv, const char* file, int32 line, const char* function) const;
    // EVP_EncryptInit_ex or EVP_DecryptInit_ex with the kept method and key.
    int _initContext(const uint8* iv);
    int _update(uint8* out, int* written, const uint8* in, int count);
    int _finish(uint8* out, int* written);

    const Direction _direction;
    std::shared_ptr<brqcrypto::openssl::LibraryMgr> _libraryMgr;
    EVP_CIPHER_CTX* _context = nullptr;
    const EVP_CIPHER* _cipherMethod = nullptr;
    uint32 _keyLengthBytes = 0;
    uint32 _blockSizeBytes = 0;
    uint32 _ivSizeBytes = 0;
    int32 _padding = 0;
    std::shared_ptr<IKey> _key;
};
