#include "comm/routing/mcast/PacketWindow.h"

#include <algorithm>

namespace comm::routing::mcast {

namespace {

auto lowerBound(auto& entries, int32 sequence)
{
    return std::lower_bound(entries.begin(), entries.end(), sequence,
                            [](const PacketWindow::Entry& entry, int32 value) { return entry.sequence < value; });
}

} // namespace

bool PacketWindow::insert(int32 sequence, McastMessagePtr packet)
{
    auto at = lowerBound(_entries, sequence);
    if (at != _entries.end() && at->sequence == sequence) return false;
    _entries.insert(at, Entry{sequence, std::move(packet)});
    _numbers.insert(sequence);
    return true;
}

size_t PacketWindow::removeIn(const IdSet& numbers)
{
    const size_t before = _entries.size();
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

McastMessagePtr PacketWindow::find(int32 sequence) const
{
    auto at = lowerBound(_entries, sequence);
    return at != _entries.end() && at->sequence == sequence ? at->packet : nullptr;
}

McastMessagePtr PacketWindow::remove(int32 sequence)
{
    auto at = lowerBound(_entries, sequence);
    if (at == _entries.end() || at->sequence != sequence) return nullptr;
    McastMessagePtr packet = std::move(at->packet);
    _entries.erase(at);
    _numbers.remove(sequence);
    return packet;
}

std::vector<PacketWindow::Entry> PacketWindow::pullAll(bool descending)
{
    std::vector<Entry> out = std::move(_entries);
    _entries.clear();
    _numbers.clear();
    if (descending) std::reverse(out.begin(), out.end());
    return out;
}

} // namespace comm::routing::mcast
