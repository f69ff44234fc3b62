#pragma once
// Statistics gathered from many threads into one total that never goes down.
// Each source owns an entry (SafeAggregatableStats) that it overwrites with its
// latest values under the entry's lock; a removed entry's values are added to
// the retired total. aggregate never holds the collection's lock while it reads
// entries. T is copyable and has add(const T&).

#include <algorithm>
#include <memory>
#include <vector>

#include "comm/collect/NoThrowMake.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvMutex.h"

namespace comm::stats {

template <typename T>
class SafeAggregatableStats
{
public:
    SafeAggregatableStats() : _lock(u"AggregatableStats") {}
    SafeAggregatableStats(const SafeAggregatableStats&) = delete;
    SafeAggregatableStats& operator=(const SafeAggregatableStats&) = delete;

    void update(const T& values)
    {
        _lock.lock();
        _values = values;
        _lock.unlock();
    }
    void addInto(T& out)
    {
        _lock.lock();
        out.add(_values);
        _lock.unlock();
    }
    T values()
    {
        _lock.lock();
        T copy = _values;
        _lock.unlock();
        return copy;
    }

private:
    QvMutex _lock;
    T _values;
};

template <typename T>
struct StatsAggregate
{
    // The retired total plus every live entry.
    T total;
    // One record per live entry, in the order the entries were made.
    std::vector<T> entries;
};

template <typename T>
class SafeMonotonicStatsCollection
{
public:
    using Entry = SafeAggregatableStats<T>;

    explicit SafeMonotonicStatsCollection(const QvChar* name = u"MonotonicStatsCollection")
        : _name(name), _lock(_name.getText())
    {
    }
    SafeMonotonicStatsCollection(const SafeMonotonicStatsCollection&) = delete;
    SafeMonotonicStatsCollection& operator=(const SafeMonotonicStatsCollection&) = delete;

    const QvString& name() const { return _name; }

    // A new live entry: 2000, or 2004.
    int32 createEntry(std::shared_ptr<Entry>& out)
    {
        out = collect::makeSharedNoThrow<Entry>();
        if (!out)
            return 2004;
        _lock.lock();
        _entries.push_back(out);
        _lock.unlock();
        return 2000;
    }

    // Retires an entry: its values join the retired total. 2002 for none, 2008
    // when it is not listed (removed before).
    int32 removeEntry(const std::shared_ptr<Entry>& entry)
    {
        if (!entry)
            return 2002;
        _lock.lock();
        const auto found = std::find(_entries.begin(), _entries.end(), entry);
        int32 code = 2008;
        if (found != _entries.end()) {
            entry->addInto(_retired);
            _entries.erase(found);
            code = 2000;
        }
        _lock.unlock();
        return code;
    }

    void aggregate(StatsAggregate<T>& out)
    {
        _lock.lock();
        out.total = _retired;
        const std::vector<std::shared_ptr<Entry>> entries = _entries;
        _lock.unlock();
        out.entries.clear();
        for (const std::shared_ptr<Entry>& entry : entries) {
            const T values = entry->values();
            out.total.add(values);
            out.entries.push_back(values);
        }
    }

private:
    const QvString _name;
    QvMutex _lock;
    std::vector<std::shared_ptr<Entry>> _entries;
    T _retired;
};

} // namespace comm::stats
