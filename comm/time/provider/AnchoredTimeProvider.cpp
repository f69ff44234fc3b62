#include "comm/time/provider/AnchoredTimeProvider.h"

#include <typeinfo>

namespace comm::time {

namespace {

constexpr int32 kQueryAttempts = 3;

} // namespace

AnchoredTimeProvider::AnchoredTimeProvider(std::shared_ptr<MicrosecondTimeSource> systemSource,
                                           std::shared_ptr<QvCounterSource> counterSource)
    : _systemSource(std::move(systemSource))
    , _counterSource(std::move(counterSource))
    // A source of another kind (a test's) reads what it likes, however real the platform's counter is.
    , _counterIsPlatformClock(_counterSource && typeid(*_counterSource) == typeid(QvCounterSource))
{
}

bool AnchoredTimeProvider::_readsMonotonicClock() const
{
    return _counterIsPlatformClock && _counterSource->readsMonotonicClock();
}

int64 AnchoredTimeProvider::now()
{
    const int64 reading = _systemBase != 0 ? _readCounter() : _resync();
    _publish();
    return reading;
}

bool AnchoredTimeProvider::readWithoutLock(int64& out)
{
    const int64 offset = _publishedOffset.load(std::memory_order_acquire);
    if (offset == 0 || !_readsMonotonicClock()) return false;
    int64 latest = _latestCounter.load(std::memory_order_acquire);
    int64 counter = _counterSource->now();
    if (_counterSource->isJump(counter - latest)) return false;
    // Another thread may have read a later value meanwhile: time never runs
    // back for the thread that reads after it.
    while (counter > latest && !_latestCounter.compare_exchange_weak(latest, counter, std::memory_order_acq_rel)) {
    }
    if (counter < latest) counter = latest;
    out = counter + offset;
    return true;
}

void AnchoredTimeProvider::_publish()
{
    // A stalled reading is cleared by the next serialised one.
    if (_systemBase == 0 || _stats.stalled != 0 || !_readsMonotonicClock()) {
        _publishedOffset.store(0, std::memory_order_release);
        return;
    }
    int64 latest = _latestCounter.load(std::memory_order_acquire);
    while (_counterBase > latest &&
           !_latestCounter.compare_exchange_weak(latest, _counterBase, std::memory_order_acq_rel)) {
    }
    const int64 offset = _epochBase + _counterAdvance - _counterBase;
    _publishedOffset.store(offset != 0 ? offset : 1, std::memory_order_release);
}

void AnchoredTimeProvider::_catchUp()
{
    if (!_readsMonotonicClock()) return;
    const int64 latest = _latestCounter.load(std::memory_order_acquire);
    if (latest <= _counterBase) return;
    _counterAdvance += _counterSource->toMicroseconds(latest - _counterBase);
    _counterBase = latest;
}

int64 AnchoredTimeProvider::resync()
{
    const int64 reading = _resync();
    _publish();
    return reading;
}

int64 AnchoredTimeProvider::_resync()
{
    if (!_systemSource) return _epochBase + _counterAdvance;
    // Bring the counter's part up to date first, so that the comparison below is
    // made with platform time as a reading now would give it.
    if (_systemBase != 0 && _counterSource) _readCounter();
    TimeQuery query{_systemSource.get(), kQueryAttempts, 0, _systemBase, 0};
    query.execute();
    if (query.value > 0) {
        const int64 systemBase = query.base + query.value;
        const int64 epochBase = _systemSource->toMicroseconds(systemBase);
        const int64 counterBase = _counterSource ? _counterSource->now() : 0;
        // A system clock that runs behind the counter would take platform time back:
        // such a reading leaves the anchors as they are.
        if (_systemBase == 0 || epochBase >= _timeAtCounter(counterBase)) {
            _systemBase = systemBase;
            _epochBase = epochBase;
            _counterBase = counterBase;
            _counterAdvance = 0;
        }
    }
    _record(query, *_systemSource);
    return _epochBase + _counterAdvance;
}

int64 AnchoredTimeProvider::_timeAtCounter(int64 counter) const
{
    const int64 anchored = _epochBase + _counterAdvance;
    // Readers without the lock go on through the system clock's query: by the
    // counter's reading after it they may have been given up to this.
    if (!_readsMonotonicClock() || counter <= _counterBase) return anchored;
    return anchored + _counterSource->toMicroseconds(counter - _counterBase);
}

int64 AnchoredTimeProvider::_readCounter()
{
    if (!_counterSource) return _resync();
    if (_systemBase != 0) _catchUp();
    TimeQuery query{_counterSource.get(), kQueryAttempts, 0, _counterBase, 0};
    query.execute();
    if (query.value > 0) {
        _counterBase += query.value;
        _counterAdvance += _counterSource->toMicroseconds(query.value);
    }
    _record(query, *_counterSource);
    return _epochBase + _counterAdvance;
}

void AnchoredTimeProvider::_record(const TimeQuery& query, const ITimeSource& source)
{
    if (query.value > 0) {
        _stats.stalled = 0;
        if (query.base > 0 && source.isJump(query.value)) _stats.jumpDeltas.add(source.toMicroseconds(query.value));
        return;
    }
    if (!query.failed()) return;
    if (_stats.stalled == 0) ++_stats.stalls;
    _stats.stalled = 1;
    _stats.stallDeltas.add(source.toMicroseconds(-query.value));
}

} // namespace comm::time
