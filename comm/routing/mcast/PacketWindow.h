#pragma once
// The packets a multicast state holds, ascending by sequence number, with the
// set of the numbers it holds. Each entry also keeps its place in the order of
// arrival, so that a state can bound its window by age or by size.

#include <vector>

#include "comm/routing/mcast/IdSet.h"
#include "comm/routing/mcast/McastMessage.h"

namespace comm::routing::mcast {

class PacketWindow
{
public:
    struct Entry
    {
        int32 sequence;
        McastMessagePtr packet;
        // The number of packets inserted before this one.
        uint64 arrival = 0;
    };

    // False (nothing stored) when the number is already held.
    bool insert(int32 sequence, McastMessagePtr packet);
    // The arrival the next inserted packet gets (the packets inserted so far).
    uint64 arrivals() const { return _arrivals; }
    // Removes every entry that arrived before the given arrival; answers how many.
    size_t removeArrivedBefore(uint64 arrival);
    // Removes the count entries that arrived first; answers how many.
    size_t removeEarliestArrived(size_t count);
    // Past limit entries, removes the earliest arrived down to seven eighths
    // of it (a full window is not reshaped for every packet); answers how many.
    size_t keepWithin(size_t limit);
    // Removes every entry whose number is in the set; answers how many.
    size_t removeIn(const IdSet& numbers);
    // Keeps only the entries whose numbers are in the set; answers how many left.
    size_t keepOnly(const IdSet& numbers);
    McastMessagePtr find(int32 sequence) const;
    McastMessagePtr remove(int32 sequence);
    // Takes every entry out, ascending or descending.
    std::vector<Entry> pullAll(bool descending);

    const IdSet& numbers() const { return _numbers; }
    size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }

private:
    // Removes the entries the predicate picks and answers how many.
    template <class Predicate>
    size_t _removeIf(Predicate picked);

    std::vector<Entry> _entries;
    IdSet _numbers;
    uint64 _arrivals = 0;
};

} // namespace comm::routing::mcast
