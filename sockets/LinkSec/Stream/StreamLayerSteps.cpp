/*
 * Runs received bytes through a lower connection and appends its output to a store, and splits
 * handshake results into hard failures versus the wait-for-more and peer-closed outcomes.
 */
#include "sockets/LinkSec/Stream/StreamLayerSteps.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "sockets/LinkSec/LinkSecResults.h"

namespace linksec::stream {

QvResult receiveInto(IConnection& lower, QvMemReader& received, QvMemStore& store, const char* file, int32 line,
                     const char* function)
{
    // The writer starts at the store's current size, so new output is appended after earlier data
    // rather than overwriting it.
    QvMemWriter writer(store, store.getSize());
    const int32 code = lower.process(received, writer);
    if (qvFailed(code))
        return failureAt(code, file, line, function);
    return QvResult(QvError::eNoError);
}

bool isHandshakeFailure(const QvResult& result)
{
    return result.failed() && result.getCode() != QvError::eIncomplete && result.getCode() != QvError::eEnd;
}

} // namespace linksec::stream
