#pragma once
// A digest over OpenSSL's EVP interface (the system makes SHA-1 with it,
// QvSha1). After final the object is set up again at once for the next message.
// An input of 2^28 bytes or more is refused. Making, using or destroying one
// while the library manager is not initialised is a broken contract.

#include <memory>

#include <openssl/types.h>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/NewCrypto/IHash.h"

namespace brqcrypto::openssl {
class LibraryMgr;
}

class QvOpensslHash : public IHash
{
public:
    // ePreconditionFailed when the library manager is not initialised, eNoMemory,
    // eBadParameter for a null method, a failed OpenSSL call; else the hash.
    static QvResult create(const EVP_MD* hashMethod, std::shared_ptr<IHash>& out);

    ~QvOpensslHash() override;

    // eBadState before set-up, eBadParameter for 2^28 bytes or more, a failed
    // OpenSSL call; all logged at level 3.
    int32 update(QvMemReader& input) override;
    int32 digest(QvMemReader& input, QvMemWriter& output) override;
    int32 final(QvMemWriter& output) override;
    // 0 (logged) before set-up.
    uint32 getDigestSize() override;
    uint32 getBlockSize() override;

    // Sets the object up for the method (see create).
    QvResult _init(const EVP_MD* hashMethod);

private:
    QvOpensslHash(std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager, EVP_MD_CTX* context);
    void _logNotInitialized(const char* file, int32 line, const char* function) const;

    std::shared_ptr<brqcrypto::openssl::LibraryMgr> _libraryMgr;
    EVP_MD_CTX* _context = nullptr;
    const EVP_MD* _hashMethod = nullptr;
};
