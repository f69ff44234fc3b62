#pragma once
// A record's counters as a table of (key, member), so that listing and merging
// walk the same list in the record's order.

#include <span>

#include "comm/collect/CollectItems.h"

namespace comm::stats {

template <typename RecordT, typename CounterT = uint64>
struct CounterKey
{
    const QvChar* key;
    CounterT RecordT::*counter;
};

template <typename RecordT, typename CounterT>
void collectCounters(collect::CollectItems& items, const RecordT& record,
                     std::span<const CounterKey<RecordT, CounterT>> keys)
{
    for (const auto& entry : keys) collect::addValue(items, entry.key, record.*entry.counter);
}

template <typename RecordT, typename CounterT>
void addCounters(RecordT& record, const RecordT& other, std::span<const CounterKey<RecordT, CounterT>> keys)
{
    for (const auto& entry : keys) record.*entry.counter += other.*entry.counter;
}

} // namespace comm::stats
