#pragma once
// A numbered snapshot of two id sets of one stream (Epoch) and the change from
// one snapshot to a newer one (EpochDelta). The two sets of an epoch never share
// an id: B loses what A holds after every read and every applied delta.

#include <memory>

#include "comm/routing/mcast/IdSet.h"
#include "comm/routing/mcast/McastMessage.h"

namespace comm::routing::mcast {

class Epoch final : public McastMessage
{
public:
    uint8 type() const override { return static_cast<uint8>(McastType::kEpoch); }
    bool isEpoch() const override { return true; }
    // Body: A when not empty (flags bit 1), then B when not empty (bit 2).
    int32 write(QvMemWriter& writer) const override;
    int32 read(QvMemReader& reader) override;

    // |A| + |B|.
    size_t size() const { return a.size() + b.size(); }
    void separateSets() { subtractInPlace(b, a); }

    IdSet a;
    IdSet b;
};

using EpochPtr = std::shared_ptr<Epoch>;

class EpochDelta final : public McastMessage
{
public:
    uint8 type() const override { return static_cast<uint8>(McastType::kEpochDelta); }
    bool isEpoch() const override { return true; }
    // Body: the reference, then the change of A when not empty (bit 1), then
    // the change of B when not empty (bit 2).
    int32 write(QvMemWriter& writer) const override;
    int32 read(QvMemReader& reader) override;

    // Ids added plus ids removed, over both sets.
    size_t size() const { return changeA.size() + changeB.size(); }

    // The id of the epoch this delta applies to.
    uint32 reference = 0;
    // The epoch the delta was made from; empty for a delta read from the wire.
    EpochPtr next;
    IdSetPair changeA;
    IdSetPair changeB;
};

using EpochDeltaPtr = std::shared_ptr<EpochDelta>;

// The delta from base to next: eNullPointer when either is missing,
// eVerifyFailed unless base is older and of the same stream.
int32 makeDelta(const EpochPtr& base, const EpochPtr& next, EpochDeltaPtr& out);
// The epoch the delta produces from current: eVerifyFailed unless the delta
// refers to current's id on current's stream.
int32 applyDelta(const Epoch& current, const EpochDelta& delta, EpochPtr& out);

} // namespace comm::routing::mcast
