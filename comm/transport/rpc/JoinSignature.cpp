/*
 * Reads and writes the join signature, comparing even a partial prefix so that a caller can tell a
 * mismatch from too few bytes.
 */
#include "comm/transport/rpc/JoinSignature.h"

#include <algorithm>
#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::transport::rpc {

namespace {

constexpr uint8 kSignature[] = {'J', 'O', 'I', 'N'};
constexpr uint32 kSignatureSize = sizeof(kSignature);

} // namespace

int32 checkJoinSignature(QvMemReader& reader)
{
    // Only the bytes at hand, up to four, are compared; two bytes 'J','O' give eInProgress, while
    // 'J','X' give eNo.
    const uint32 available = std::min(reader.getAvailable(), kSignatureSize);
    // The available > 0 test keeps memcmp off an empty reader, which then ends in eInProgress.
    if (available > 0 && std::memcmp(reader.getCurrentPointer(), kSignature, available) != 0) return QvStatus::eNo;
    if (available < kSignatureSize) return QvStatus::eInProgress;
    reader.skip(kSignatureSize);
    return QvStatus::eYes;
}

int32 writeJoinSignature(QvMemWriter& writer)
{
    return writer.writeBytes(kSignature, kSignatureSize);
}

} // namespace comm::transport::rpc
