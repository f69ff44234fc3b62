#pragma once
// The bytes of a symmetric key, in a store that is wiped before it is freed.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/NewCrypto/IKey.h"

class QvMemReader;

class QvSymmetricKey : public IKey
{
public:
    // An empty key.
    static QvResult create(std::shared_ptr<IKey>& out);
    // byteCount bytes from the reader, which advances; eEnd when it has fewer.
    static QvResult create(QvMemReader& reader, uint32 byteCount, std::shared_ptr<IKey>& out);
    // Every byte available to the reader, which moves to its end.
    static QvResult create(QvMemReader& reader, std::shared_ptr<IKey>& out);
    // All bytes of the store.
    static QvResult create(const QvMemStore& bytes, std::shared_ptr<IKey>& out);

    KeyType type() const override { return eSymmetric; }
    uint32 sizeBytes() const override { return _bytes.getSize(); }
    const uint8* getBytes() const { return _bytes.getData(); }

private:
    QvSymmetricKey();

    QvMemStore _bytes;
};
