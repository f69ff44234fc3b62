/*
 * Holds one copy of cached bytes per reader. Both getting and setting copy, so the reader and its
 * user never share the memory.
 */
#include "sockets/JScheduler/Readers/JAsyncReaderBase.h"

namespace sockets::jscheduler {

QvResult JAsyncReaderBase::getCachedData(QvMemStore& data)
{
    if (_cachedData.getSize() == 0) return QvResult(QvError::eNotFound);
    // Secret bytes stay wiped on release in the copy too.
    if (_cachedData.isSecure()) data.setSecure(true);
    const QvResult result = data.setData(_cachedData.getData(), _cachedData.getSize());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult JAsyncReaderBase::setCachedData(const QvMemBlock& data)
{
    // The secure flag is only ever raised here, never lowered, so once secret bytes are cached the
    // store stays secure.
    if (data.isSecure()) _cachedData.setSecure(true);
    const QvResult result = _cachedData.setData(data.getData(), data.getSize());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jscheduler
