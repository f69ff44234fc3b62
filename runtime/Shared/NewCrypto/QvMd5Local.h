#pragma once
// MD5 (RFC 1321) of the runtime's own, independent of OpenSSL's providers. It
// checks itself when made: create hashes "a" then "bc" and compares the digest
// with the RFC's test vector for "abc". An input of 2^28 bytes or more is
// refused (eBadParameter "Input is too large: ..."). A final without update
// gives the digest of the empty message.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/NewCrypto/IHash.h"

class QvMd5Context;

class QvMd5Local : public IHash
{
public:
    // The self-tested hash; a failed self-test (eUnexpected) or eNoMemory hands
    // out nothing.
    static QvResult create(std::shared_ptr<IHash>& out);

    ~QvMd5Local() override;

    // eBadState while the context is not allocated, eBadParameter for 2^28 bytes
    // or more.
    int32 update(QvMemReader& input) override;
    int32 digest(QvMemReader& input, QvMemWriter& output) override;
    // eBadState while the context is not allocated; the writer's failure to make
    // room for 16 bytes.
    int32 final(QvMemWriter& output) override;
    uint32 getDigestSize() override;
    uint32 getBlockSize() override;

    // Allocates the context (eNoMemory), hashes "a" then "bc" and compares with
    // 900150983cd24fb0d6963f7d28e17f72; a difference is eUnexpected.
    QvResult selfTest();
    // Starts a new message; eBadState (logged at level 3) while not allocated.
    QvResult reset();

private:
    QvMd5Local();
    void _feed(const uint8* bytes, std::size_t count);

    bool _ready = false;
    bool _begun = false;
    std::shared_ptr<QvMd5Context> _state;
};
