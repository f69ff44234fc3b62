/*
 * Builds symmetric keys whose byte store is made secure in the constructor, so the empty,
 * reader-copied and store-copied variants all have a secure store before any key byte enters it.
 * Each variant allocates with nothrow new, answers eNoMemory on null, and sets out only after the
 * bytes are in place.
 */
#include "runtime/Shared/NewCrypto/QvSymmetricKey.h"

#include <new>

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

QvSymmetricKey::QvSymmetricKey()
{
    _bytes.setSecure(true);
}

QvResult QvSymmetricKey::create(std::shared_ptr<IKey>& out)
{
    QvSymmetricKey* created = new (std::nothrow) QvSymmetricKey();
    if (created == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    out.reset(created);
    return QvResult(QvError::eNoError);
}

QvResult QvSymmetricKey::create(QvMemReader& reader, uint32 byteCount, std::shared_ptr<IKey>& out)
{
    // If the copy fails, created is released and out keeps its previous value.
    std::shared_ptr<QvSymmetricKey> created(new (std::nothrow) QvSymmetricKey());
    if (created == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    QvMemWriter writer(created->_bytes);
    const int32 code = writer.copyFrom(reader, byteCount);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    out = std::move(created);
    return QvResult(QvError::eNoError);
}

QvResult QvSymmetricKey::create(QvMemReader& reader, std::shared_ptr<IKey>& out)
{
    // The count is taken from the reader before the copy, so every byte it has available is
    // requested.
    const QvResult result = create(reader, reader.getAvailable(), out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvSymmetricKey::create(const QvMemStore& bytes, std::shared_ptr<IKey>& out)
{
    std::shared_ptr<QvSymmetricKey> created(new (std::nothrow) QvSymmetricKey());
    if (created == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    const QvResult result = created->_bytes.setData(bytes.getData(), bytes.getSize());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    out = std::move(created);
    return QvResult(QvError::eNoError);
}
