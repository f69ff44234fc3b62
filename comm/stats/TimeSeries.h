#pragma once
// The latest samples with the platform time (milliseconds) at which they were
// recorded, newest first, at most a capacity of them and, with a window, none
// older than the window. A plain value without a lock, like Accumulator.

#include <deque>

#include "comm/collect/CollectItems.h"
#include "comm/collect/CollectOptions.h"

namespace comm::stats {

class TimeSeries
{
public:
    struct Entry
    {
        int64 time = 0; // platform milliseconds
        int64 value = 0;
    };

    // capacity 0 counts as 1; windowMs 0: no window.
    explicit TimeSeries(uint32 capacity, int64 windowMs = 0);

    // Drops entries older than the window and the oldest beyond capacity - 1, then
    // puts (now, value) in front.
    void record(int64 value);
    // Merges the other's entries newest first (on equal times the other's first) up
    // to the capacity; into an empty series the other's entries are copied.
    void merge(const TimeSeries& other);

    const std::deque<Entry>& entries() const { return _entries; }
    uint32 capacity() const { return _capacity; }

    // "size"; from detail 1 "capacity"; at detail 2 each entry newest first as
    // "entries[<time>]" (style 1 "<time>") with its value divided by the divisor.
    void collect(collect::CollectItems& items, const QvString& prefix, const collect::CollectOptions& options) const;

private:
    void _trim(int64 nowMs, std::size_t keep);

    std::deque<Entry> _entries;
    uint32 _capacity;
    int64 _windowMs;
};

} // namespace comm::stats
