#pragma once
// A set of int32 ids kept strictly ascending, and the linear merges on such sets
// that the multicast epochs are built from. On the wire a set is a big-endian
// count followed by that many ids in any order; reading sorts them.

#include <vector>

#include "runtime/Shared/Code/QvTypes.h"

class QvMemReader;
class QvMemWriter;

namespace comm::routing::mcast {

class IdSet
{
public:
    IdSet() = default;
    IdSet(std::initializer_list<int32> ids);

    // Binary search; inserted only when absent.
    void insert(int32 id);
    bool contains(int32 id) const;
    bool remove(int32 id);
    void clear() { _ids.clear(); }

    bool empty() const { return _ids.empty(); }
    size_t size() const { return _ids.size(); }
    const std::vector<int32>& ids() const { return _ids; }
    bool operator==(const IdSet&) const = default;

    int32 write(QvMemWriter& writer) const;
    // Replaces the set. A count larger than the ids left in the reader is eEnd
    // before anything is kept, so a peer cannot make the reader reserve memory
    // beyond what it sent.
    int32 read(QvMemReader& reader);

    // Used by the merges; the ids must already be strictly ascending.
    static IdSet fromSorted(std::vector<int32> ids);

private:
    std::vector<int32> _ids;
};

// a ∪ b, a \ b, a ∩ b into a fresh set; the in-place forms replace the first set.
IdSet unite(const IdSet& a, const IdSet& b);
IdSet difference(const IdSet& a, const IdSet& b);
IdSet intersect(const IdSet& a, const IdSet& b);
void uniteInPlace(IdSet& a, const IdSet& b);
void subtractInPlace(IdSet& a, const IdSet& b);
void intersectInPlace(IdSet& a, const IdSet& b);

// The change from one set to the next: what was added and what was removed.
struct IdSetPair
{
    IdSet first;
    IdSet second;

    bool empty() const { return first.empty() && second.empty(); }
    size_t size() const { return first.size() + second.size(); }
    int32 write(QvMemWriter& writer) const;
    int32 read(QvMemReader& reader);
    bool operator==(const IdSetPair&) const = default;
};

// (added = next \ base, removed = base \ next).
IdSetPair splitChange(const IdSet& base, const IdSet& next);
// (set ∪ added) \ removed.
IdSet applyChange(const IdSet& set, const IdSetPair& change);

} // namespace comm::routing::mcast
