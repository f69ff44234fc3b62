/*
 * Puts an AnchoredTimeProvider behind a mutex: now() tries the lock-free reading first and falls
 * back to a serialised one, while resync and statistics always lock. newTimeProvider builds the
 * sources, the anchored provider and this wrapper without throwing.
 */
#include "comm/time/provider/TimeProvider.h"

#include "comm/collect/NoThrowMake.h"
#include "runtime/Shared/Threads/QvMutexLock.h"

namespace comm::time {

TimeProvider::TimeProvider(std::shared_ptr<AnchoredTimeProvider> provider)
    : _provider(std::move(provider)), _lock(u"TimeProvider::Lock")
{
}

void TimeProvider::getStats(TimeSourceStats& out)
{
    QvMutexLock guard(_lock);
    if (_provider) {
        _provider->getStats(out);
    } else {
        out = TimeSourceStats();
    }
}

int64 TimeProvider::now()
{
    int64 reading = 0;
    // On false readWithoutLock leaves reading untouched, so the locked reading below supplies the
    // value.
    if (_provider && _provider->readWithoutLock(reading)) return reading;
    QvMutexLock guard(_lock);
    // The serialised reading also republishes the offset, or none, that later lock-free readings
    // depend on.
    return _provider ? _provider->now() : 0;
}

int64 TimeProvider::resync()
{
    QvMutexLock guard(_lock);
    return _provider ? _provider->resync() : 0;
}

QvResult newTimeProvider(std::shared_ptr<TimeProvider>& out)
{
    using collect::makeSharedNoThrow;
    auto systemSource = makeSharedNoThrow<MicrosecondTimeSource>();
    auto counterSource = makeSharedNoThrow<QvCounterSource>();
    if (!systemSource || !counterSource) return QvResult(QvError::eNoMemory);
    auto anchored = makeSharedNoThrow<AnchoredTimeProvider>(std::move(systemSource), std::move(counterSource));
    if (!anchored) return QvResult(QvError::eNoMemory);
    auto provider = makeSharedNoThrow<TimeProvider>(std::move(anchored));
    if (!provider) return QvResult(QvError::eNoMemory);
    // out is set only once every allocation has succeeded; a failure leaves it as it was.
    out = std::move(provider);
    return QvResult(QvError::eNoError);
}

} // namespace comm::time
