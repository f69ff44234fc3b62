/*
 * Holds packets in a vector ascending by sequence, with an IdSet mirroring exactly the sequences
 * held; every method that changes entries keeps the two in step. Each insert takes the next value
 * of a running arrival counter, so arrivals are unique and rise in insertion order, which lets
 * removals by age pick an exact cut. Trimming by size reuses that cut, removing the oldest
 * packets.
 */
#include "comm/routing/mcast/PacketWindow.h"

#include <algorithm>

namespace comm::routing::mcast {

namespace {

// Taking the entries as auto serves both the const and the non-const vector with one search.
auto lowerBound(auto& entries, int32 sequence)
{
    return std::lower_bound(entries.begin(), entries.end(), sequence,
                            [](const PacketWindow::Entry& entry, int32 value) { return entry.sequence < value; });
}

} // namespace

bool PacketWindow::insert(int32 sequence, McastMessagePtr packet)
{
    auto at = lowerBound(_entries, sequence);
    // A repeated number keeps the stored packet and does not advance the arrival counter.
    if (at != _entries.end() && at->sequence == sequence) return false;
    // Post-increment: the first packet gets arrival 0, the next 1, and so on.
    _entries.insert(at, Entry{sequence, std::move(packet), _arrivals++});
    _numbers.insert(sequence);
    return true;
}

template <class Predicate>
size_t PacketWindow::_removeIf(Predicate picked)
{
    const size_t removed = std::erase_if(_entries, picked);
    if (removed == 0) return 0;
    std::vector<int32> numbers;
    numbers.reserve(_entries.size());
    for (const Entry& entry : _entries) numbers.push_back(entry.sequence);
    // The remaining entries are still ascending, so the set is rebuilt from them directly.
    _numbers = IdSet::fromSorted(std::move(numbers));
    return removed;
}

size_t PacketWindow::removeArrivedBefore(uint64 arrival)
{
    return _removeIf([arrival](const Entry& entry) { return entry.arrival < arrival; });
}

size_t PacketWindow::removeEarliestArrived(size_t count)
{
    if (count == 0) return 0;
    if (count >= _entries.size()) return _removeIf([](const Entry&) { return true; });
    // Arrivals are unique: the count-th smallest one splits the entries exactly.
    std::vector<uint64> arrivals;
    arrivals.reserve(_entries.size());
    for (const Entry& entry : _entries) arrivals.push_back(entry.arrival);
    // After nth_element exactly count arrivals are below arrivals[count]; for arrivals {7,2,9,4}
    // and count 2 the cut is 7, removing arrivals 2 and 4.
    std::nth_element(arrivals.begin(), arrivals.begin() + static_cast<std::ptrdiff_t>(count), arrivals.end());
    return removeArrivedBefore(arrivals[count]);
}

size_t PacketWindow::removeIn(const IdSet& numbers)
{
    const size_t before = _entries.size();
    // Subtracting the set directly keeps the numbers in step without rebuilding them from the
    // entries.
    std::erase_if(_entries, [&](const Entry& entry) { return numbers.contains(entry.sequence); });
    subtractInPlace(_numbers, numbers);
    return before - _entries.size();
}

size_t PacketWindow::keepOnly(const IdSet& numbers)
{
    std::erase_if(_entries, [&](const Entry& entry) { return !numbers.contains(entry.sequence); });
    intersectInPlace(_numbers, numbers);
    return _entries.size();
}

size_t PacketWindow::keepWithin(size_t limit)
{
    if (_entries.size() <= limit) return 0;
    // With limit 4096 and 4097 entries this removes 4097 - 3584 = 513, leaving 3584 before
    // trimming is needed again.
    return removeEarliestArrived(_entries.size() - limit * 7 / 8);
}

McastMessagePtr PacketWindow::find(int32 sequence) const
{
    auto at = lowerBound(_entries, sequence);
    return at != _entries.end() && at->sequence == sequence ? at->packet : nullptr;
}

McastMessagePtr PacketWindow::remove(int32 sequence)
{
    auto at = lowerBound(_entries, sequence);
    if (at == _entries.end() || at->sequence != sequence) return nullptr;
    // The pointer is moved out before the entry is erased.
    McastMessagePtr packet = std::move(at->packet);
    _entries.erase(at);
    _numbers.remove(sequence);
    return packet;
}

std::vector<PacketWindow::Entry> PacketWindow::pullAll(bool descending)
{
    // The moved-from vector is cleared so the window is left in a known empty state.
    std::vector<Entry> out = std::move(_entries);
    _entries.clear();
    _numbers.clear();
    // The entries were ascending, so reversing gives descending order with each arrival unchanged.
    if (descending) std::reverse(out.begin(), out.end());
    return out;
}

} // namespace comm::routing::mcast
