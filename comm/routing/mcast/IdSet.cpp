/*
 * Keeps ids as a strictly ascending vector, so lookups are binary searches and set operations are
 * single linear merges over the sorted ranges. Single inserts and removals shift the vector's
 * tail. On the wire a set is a count and then the ids; reading checks the count against the bytes
 * left, then sorts and removes duplicates, so any order or repetition from a peer still yields a
 * valid set. The change helpers express one set's step to the next as added and removed ids.
 */
#include "comm/routing/mcast/IdSet.h"

#include <algorithm>
#include <iterator>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::routing::mcast {

IdSet::IdSet(std::initializer_list<int32> ids)
{
    for (int32 id : ids) insert(id);
}

// Not checked: unsorted or repeated ids here would break every search and merge that follows.
IdSet IdSet::fromSorted(std::vector<int32> ids)
{
    IdSet set;
    set._ids = std::move(ids);
    return set;
}

void IdSet::insert(int32 id)
{
    // lower_bound finds the first id not below the new one, so inserting there keeps the order; an
    // equal id there means it is already held.
    auto at = std::lower_bound(_ids.begin(), _ids.end(), id);
    if (at == _ids.end() || *at != id) _ids.insert(at, id);
}

bool IdSet::contains(int32 id) const
{
    return std::binary_search(_ids.begin(), _ids.end(), id);
}

bool IdSet::remove(int32 id)
{
    auto at = std::lower_bound(_ids.begin(), _ids.end(), id);
    if (at == _ids.end() || *at != id) return false;
    _ids.erase(at);
    return true;
}

int32 IdSet::write(QvMemWriter& writer) const
{
    // Reserves the whole set at once, four bytes for the count and four per id, so the loop below
    // writes into space already secured.
    int32 code = writer.reserve(static_cast<uint32>(4 + 4 * _ids.size()));
    if (code != QvError::eNoError) return code;
    code = writer.writeUInt32(static_cast<uint32>(_ids.size()));
    // The loop stops at the first failed write and returns that code.
    for (size_t index = 0; code == QvError::eNoError && index < _ids.size(); ++index)
        code = writer.writeUInt32(static_cast<uint32>(_ids[index]));
    return code;
}

int32 IdSet::read(QvMemReader& reader)
{
    _ids.clear();
    uint32 count = 0;
    int32 code = reader.readUInt32(&count);
    if (code != QvError::eNoError) return code;
    // The remaining bytes hold at most getAvailable / 4 ids; with 10 bytes left, a count of 3
    // exceeds 2 and gives eEnd.
    if (count > reader.getAvailable() / 4) return QvError::eEnd;
    std::vector<int32> ids(count);
    for (uint32 index = 0; index < count; ++index) {
        uint32 id = 0;
        reader.readUInt32(&id);
        ids[index] = static_cast<int32>(id);
    }
    // The same set as inserting one by one, without the quadratic cost of
    // inserting into the middle of a vector for ids that arrive unsorted.
    std::sort(ids.begin(), ids.end());
    // Duplicates are adjacent after sorting, so unique drops them: {3,1,3} becomes {1,3}.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    _ids = std::move(ids);
    return QvError::eNoError;
}

namespace {

template <typename Merge>
IdSet merged(const IdSet& a, const IdSet& b, Merge merge)
{
    std::vector<int32> out;
    // Difference and intersection never exceed the larger input; a union can grow past this
    // starting capacity.
    out.reserve(std::max(a.size(), b.size()));
    // With strictly ascending inputs the standard set algorithms emit strictly ascending output,
    // which is what fromSorted requires.
    merge(a.ids().begin(), a.ids().end(), b.ids().begin(), b.ids().end(), std::back_inserter(out));
    return IdSet::fromSorted(std::move(out));
}

} // namespace

IdSet unite(const IdSet& a, const IdSet& b)
{
    // The generic lambda forwards to the algorithm template, which cannot be passed as a value
    // without naming its iterator types.
    return merged(a, b, [](auto... args) { return std::set_union(args...); });
}

IdSet difference(const IdSet& a, const IdSet& b)
{
    return merged(a, b, [](auto... args) { return std::set_difference(args...); });
}

IdSet intersect(const IdSet& a, const IdSet& b)
{
    return merged(a, b, [](auto... args) { return std::set_intersection(args...); });
}

// Each in-place form builds a fresh set and assigns it over the first.
void uniteInPlace(IdSet& a, const IdSet& b) { a = unite(a, b); }
void subtractInPlace(IdSet& a, const IdSet& b) { a = difference(a, b); }
void intersectInPlace(IdSet& a, const IdSet& b) { a = intersect(a, b); }

int32 IdSetPair::write(QvMemWriter& writer) const
{
    const int32 code = first.write(writer);
    return code == QvError::eNoError ? second.write(writer) : code;
}

int32 IdSetPair::read(QvMemReader& reader)
{
    // first.read clears first itself; clearing second here means a failure in first leaves second
    // empty instead of holding old ids.
    second.clear();
    const int32 code = first.read(reader);
    return code == QvError::eNoError ? second.read(reader) : code;
}

IdSetPair splitChange(const IdSet& base, const IdSet& next)
{
    // For base {1,2} and next {2,3} the pair is added {3}, removed {1}.
    return {difference(next, base), difference(base, next)};
}

IdSet applyChange(const IdSet& set, const IdSetPair& change)
{
    // Removal comes after union, so an id listed as both added and removed ends absent.
    return difference(unite(set, change.first), change.second);
}

} // namespace comm::routing::mcast
