/*
 * Keeps recent samples in a deque, newest first. record trims by window and capacity before
 * pushing to the front, merge interleaves two such deques by time up to capacity, and collect
 * lists them at growing detail.
 */
#include "comm/stats/TimeSeries.h"

#include "comm/stats/StatsItems.h"
#include "comm/time/PlatformTime.h"

namespace comm::stats {

TimeSeries::TimeSeries(uint32 capacity, int64 windowMs) : _capacity(capacity == 0 ? 1 : capacity), _windowMs(windowMs)
{
}

void TimeSeries::_trim(int64 nowMs, std::size_t keep)
{
    // Entries are newest first, so stale ones sit at the back; a window of 0 or less skips the age
    // check. Example: window 500 at now 2000 drops entries with times below 1500.
    if (_windowMs > 0) {
        while (!_entries.empty() && _entries.back().time < nowMs - _windowMs) _entries.pop_back();
    }
    while (_entries.size() > keep) _entries.pop_back();
}

void TimeSeries::record(int64 value)
{
    const int64 nowMs = comm::time::nowMilliseconds();
    // Keeping capacity - 1 leaves room for the new entry, so the size stays within capacity.
    _trim(nowMs, _capacity - 1);
    _entries.push_front(Entry{nowMs, value});
}

void TimeSeries::merge(const TimeSeries& other)
{
    // Merging a series into itself is skipped: both cursors would walk the same deque and list
    // each entry twice.
    if (other._entries.empty() || &other == this) return;
    std::deque<Entry> merged;
    auto own = _entries.begin();
    auto theirs = other._entries.begin();
    // A two-way merge of two newest-first lists that stops at capacity, so the oldest surplus of
    // either side is dropped; >= on equal times takes the other's entry first.
    while (merged.size() < _capacity && (own != _entries.end() || theirs != other._entries.end())) {
        const bool takeTheirs = own == _entries.end() || (theirs != other._entries.end() && theirs->time >= own->time);
        merged.push_back(takeTheirs ? *theirs++ : *own++);
    }
    _entries.swap(merged);
}

void TimeSeries::collect(collect::CollectItems& items, const QvString& prefix,
                         const collect::CollectOptions& options) const
{
    collect::addValue(items, prefix + u"size", static_cast<uint64>(_entries.size()));
    if (options.detail < 1) return;
    collect::addValue(items, prefix + u"capacity", _capacity);
    if (options.detail < 2) return;
    for (const Entry& entry : _entries) {
        QvString key;
        // Style 1 keys by the bare time; the other styles wrap it as entries[time]. Entries with
        // equal times get equal keys.
        key.format(options.style == 1 ? u"%s%I64d" : u"%sentries[%I64d]", prefix.getText(), entry.time);
        addScaledValue(items, key, entry.value, options);
    }
}

} // namespace comm::stats
