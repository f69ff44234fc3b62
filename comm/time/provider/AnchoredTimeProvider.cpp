#include "comm/time/provider/AnchoredTimeProvider.h"

namespace comm::time {

namespace {

constexpr int32 kQueryAttempts = 3;

} // namespace

AnchoredTimeProvider::AnchoredTimeProvider(std::shared_ptr<MicrosecondTimeSource> systemSource,
                                           std::shared_ptr<QvCounterSource> counterSource)
    : _systemSource(std::move(systemSource)), _counterSource(std::move(counterSource))
{
}

int64 AnchoredTimeProvider::now()
{
    return _systemBase != 0 ? _readCounter() : resync();
}

int64 AnchoredTimeProvider::resync()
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
        // A system clock that runs behind the counter would take platform time back:
        // such a reading leaves the anchors as they are.
        if (_systemBase == 0 || epochBase >= _epochBase + _counterAdvance) {
            _systemBase = systemBase;
            _epochBase = epochBase;
            _counterBase = _counterSource ? _counterSource->now() : 0;
            _counterAdvance = 0;
        }
    }
    _record(query, *_systemSource);
    return _epochBase + _counterAdvance;
}

int64 AnchoredTimeProvider::_readCounter()
{
    if (!_counterSource) return resync();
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
