/*
 * Turns a list of address texts into a group fingerprint. Every text is written with
 * QvMemWriter::writeString into one in-memory message, and SHA-1 then digests that message into
 * the caller's store.
 */
#include "sockets/JInet/Address/JAddressDigest.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/IHash.h"
#include "runtime/Shared/NewCrypto/QvSha1.h"

namespace sockets::jinet {

QvResult digestAddressTexts(const std::vector<QvString>& texts, QvMemStore& digest)
{
    // Emptied first, so each early failure return leaves the store empty.
    digest.resize(0);
    std::shared_ptr<IHash> hash;
    const QvResult made = QvSha1::create(hash);
    if (made.failed()) return QvResult::propagateError(made, QV_LOCATION);

    QvMemStore message;
    QvMemWriter messageWriter(message);
    for (const QvString& text : texts) {
        const int32 written = messageWriter.writeString(text);
        if (written != QvError::eNoError) return QvResult::errorReturned(written, QV_LOCATION);
    }

    QvMemReader reader(message);
    QvMemWriter digestWriter(digest);
    const int32 hashed = hash->digest(reader, digestWriter);
    if (hashed != QvError::eNoError) {
        // A failed digest leaves the store empty as well.
        digest.resize(0);
        return QvResult::errorReturned(hashed, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jinet
