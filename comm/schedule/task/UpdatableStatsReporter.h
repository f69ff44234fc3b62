#pragma once
// A timed-task action (generic type) that copies a thread's statistics into its
// entry of a monotonic collection each time it runs. Cancelling it (or dropping
// it with the thread's scheduler) copies the values once more and retires the
// entry, so the collection's totals keep what the thread did.

#include <functional>
#include <memory>
#include <mutex>

#include "comm/collect/NoThrowMake.h"
#include "comm/schedule/task/AbstractAction.h"
#include "comm/stats/SafeMonotonicStatsCollection.h"

namespace comm::schedule::task {

template <typename T>
class UpdatableStatsReporter final : public AbstractAction
{
public:
    // Reads the thread's statistics into the record.
    using Reader = std::function<void(T&)>;
    using Collection = stats::SafeMonotonicStatsCollection<T>;

    // A reporter whose entry is made and filled at once: 2002 without a reader or
    // collection; 2004.
    static int32 create(Reader reader, std::shared_ptr<Collection> collection,
                        std::shared_ptr<UpdatableStatsReporter>& out)
    {
        if (!reader || !collection)
            return 2002;
        const auto reporter = collect::makeSharedNoThrow<UpdatableStatsReporter>(std::move(reader), collection);
        if (!reporter)
            return 2004;
        const int32 created = collection->createEntry(reporter->_entry);
        if (created > 2000)
            return created;
        reporter->_copy();
        out = reporter;
        return 2000;
    }

    UpdatableStatsReporter(Reader reader, std::shared_ptr<Collection> collection)
        : AbstractAction(kGenericAction), _reader(std::move(reader)), _collection(std::move(collection))
    {
    }
    ~UpdatableStatsReporter() override { _retire(); }
    UpdatableStatsReporter(const UpdatableStatsReporter&) = delete;
    UpdatableStatsReporter& operator=(const UpdatableStatsReporter&) = delete;

    // 2028 once cancelled; 2021 without an entry; else the values are copied, 2000.
    int32 run() override
    {
        const int32 cancelled = _checkCancelled();
        if (cancelled > 2000)
            return cancelled;
        std::lock_guard<std::mutex> guard(_mutex);
        if (!_entry)
            return 2021;
        _copy();
        return 2000;
    }

    void cancel() override
    {
        AbstractAction::cancel();
        _retire();
    }

private:
    // With _mutex held, or before the reporter is shared.
    void _copy()
    {
        T values;
        _reader(values);
        _entry->update(values);
    }

    void _retire()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        if (!_entry)
            return;
        _copy();
        _collection->removeEntry(_entry);
        _entry.reset();
    }

    Reader _reader;
    std::shared_ptr<Collection> _collection;
    std::shared_ptr<stats::SafeAggregatableStats<T>> _entry;
    std::mutex _mutex;
};

} // namespace comm::schedule::task
