/*
 * Writes and reads epochs and deltas behind the common message header, and converts between the
 * two forms. The header's body bits record which parts are non-empty, so an empty set or change
 * costs no bytes and reading leaves it empty. makeDelta splits each set into added and removed
 * ids; applyDelta reverses that on the referenced epoch, and both copy the header fields across.
 * Every read and applied delta ends with B disjoint from A.
 */
#include "comm/routing/mcast/Epoch.h"

#include <new>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::routing::mcast {

namespace {

// writeHeader keeps only these two bits of what it is given and sets the extra bit itself.
uint8 partFlags(bool first, bool second)
{
    return static_cast<uint8>((first ? kFlagFirstPart : 0) | (second ? kFlagSecondPart : 0));
}

// The type is not copied; it comes from the receiving class, so a delta keeps its own kind while
// taking next's id, stream, stamp and extra.
void copyFields(const McastMessage& from, McastMessage& to)
{
    to.id = from.id;
    to.streamId = from.streamId;
    to.stamp = from.stamp;
    to.extra = from.extra;
}

} // namespace

int32 Epoch::write(QvMemWriter& writer) const
{
    // An empty set is skipped entirely; its bit stays clear, and read then leaves that set empty.
    int32 code = writeHeader(writer, partFlags(!a.empty(), !b.empty()));
    if (code == QvError::eNoError && !a.empty()) code = a.write(writer);
    if (code == QvError::eNoError && !b.empty()) code = b.write(writer);
    return code;
}

int32 Epoch::read(QvMemReader& reader)
{
    // Cleared first so that a part whose bit is absent ends empty instead of keeping ids from an
    // earlier read.
    a.clear();
    b.clear();
    uint8 flags = 0;
    int32 code = readHeader(reader, flags);
    if (code == QvError::eNoError && (flags & kFlagFirstPart)) code = a.read(reader);
    if (code == QvError::eNoError && (flags & kFlagSecondPart)) code = b.read(reader);
    // Runs even after a failed read, so whatever was kept is disjoint; an id sent in both sets
    // survives only in A.
    separateSets();
    return code;
}

int32 EpochDelta::write(QvMemWriter& writer) const
{
    int32 code = writeHeader(writer, partFlags(!changeA.empty(), !changeB.empty()));
    // The reference always follows the header, even when both changes are empty.
    if (code == QvError::eNoError) code = writer.writeUInt32(reference);
    if (code == QvError::eNoError && !changeA.empty()) code = changeA.write(writer);
    if (code == QvError::eNoError && !changeB.empty()) code = changeB.write(writer);
    return code;
}

int32 EpochDelta::read(QvMemReader& reader)
{
    next.reset();
    changeA = {};
    changeB = {};
    uint8 flags = 0;
    int32 code = readHeader(reader, flags);
    if (code == QvError::eNoError) code = reader.readUInt32(&reference);
    if (code == QvError::eNoError && (flags & kFlagFirstPart)) code = changeA.read(reader);
    if (code == QvError::eNoError && (flags & kFlagSecondPart)) code = changeB.read(reader);
    return code;
}

int32 makeDelta(const EpochPtr& base, const EpochPtr& next, EpochDeltaPtr& out)
{
    if (!base || !next) return QvError::eNullPointer;
    // Equal ids fail too: base id 5 with next id 5 gives eVerifyFailed, since base must be
    // strictly older.
    if (base->id >= next->id || base->streamId != next->streamId) return QvError::eVerifyFailed;
    auto delta = std::shared_ptr<EpochDelta>(new (std::nothrow) EpochDelta);
    if (!delta) return QvError::eNoMemory;
    copyFields(*next, *delta);
    delta->reference = base->id;
    delta->next = next;
    // For base A {1,2,3} and next A {2,3,4}, changeA is added {4}, removed {1}.
    delta->changeA = splitChange(base->a, next->a);
    delta->changeB = splitChange(base->b, next->b);
    out = std::move(delta);
    return QvError::eNoError;
}

int32 applyDelta(const Epoch& current, const EpochDelta& delta, EpochPtr& out)
{
    if (delta.reference != current.id || delta.streamId != current.streamId) return QvError::eVerifyFailed;
    auto epoch = std::shared_ptr<Epoch>(new (std::nothrow) Epoch);
    if (!epoch) return QvError::eNoMemory;
    copyFields(delta, *epoch);
    epoch->a = applyChange(current.a, delta.changeA);
    epoch->b = applyChange(current.b, delta.changeB);
    // Applying the change to B alone can leave an id that the new A also holds; this drops it from
    // B.
    epoch->separateSets();
    out = std::move(epoch);
    return QvError::eNoError;
}

} // namespace comm::routing::mcast
