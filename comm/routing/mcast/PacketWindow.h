#pragma once
// The packets a multicast state holds, ascending by sequence number, with the
// set of the numbers it holds.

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
    };

    // False (nothing stored) when the number is already held.
    bool insert(int32 sequence, McastMessagePtr packet);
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
    std::vector<Entry> _entries;
    IdSet _numbers;
};

} // namespace comm::routing::mcast
