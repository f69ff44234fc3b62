/*
 * Receives one stream's epochs, epoch deltas and packets. It tracks which ids have been received
 * against those listed by the newest expected epoch. pull hands out a prepared epoch, or a delta
 * from the last delivered one, followed by the held packets. It holds everything back while
 * expected ids are still missing. Ids that stay missing for kMissingEpochLimit epochs are marked
 * received so that delivery cannot stall. The weakly held owner supplies the epoch to deliver,
 * inspects incoming messages and chooses the packet order.
 */
#include "comm/routing/mcast/DeliveryState.h"

#include "comm/logging/Log.h"
#include "comm/routing/mcast/McastCounting.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::routing::mcast {

DeliveryState::DeliveryState(uint32 stream, DeliveryMode mode, std::weak_ptr<IDeliveryOwner> owner)
    : _stream(stream), _mode(mode), _owner(std::move(owner))
{
}

int32 DeliveryState::push(const McastMessagePtr& message)
{
    if (!_active) return QvError::ePreconditionFailed;
    if (!message) return QvError::eNoError;
    if (message->stream() != _stream) return QvError::eVerifyFailed;
    const auto type = static_cast<McastType>(message->type());
    // Deltas skip inspection; the epoch built from a delta enters _pushEpoch directly, so it is
    // not inspected either.
    if (type != McastType::kEpochDelta) {
        if (auto owner = _owner.lock()) owner->inspect(*message);
    }
    switch (type) {
    case McastType::kEpoch:
        return _pushEpoch(std::static_pointer_cast<Epoch>(message));
    case McastType::kEpochDelta:
        return _pushDelta(static_cast<const EpochDelta&>(*message));
    case McastType::kPacket:
        _pushPacket(message);
        return QvError::eNoError;
    }
    // A type outside the three known ones answers eBadParameter.
    return QvError::eBadParameter;
}

int32 DeliveryState::_pushEpoch(const EpochPtr& epoch)
{
    // Old or repeated epochs are ignored silently.
    if (_current && epoch->id <= _current->id) return QvError::eNoError;
    const uint64 skipped = epochsSkipped(_current ? _current->id : 0, epoch->id);
    _current = epoch;
    if (!_expected || _expected->id < epoch->id) _expected = epoch;
    // Received ids are trimmed to those the epoch lists in a or b, so ids it no longer mentions
    // are forgotten.
    intersectInPlace(_received, unite(epoch->a, epoch->b));
    ++_stats->pushedEpochs;
    _stats->pushedSkipped += skipped;
    _giveUpStaleIds();
    return QvError::eNoError;
}

int32 DeliveryState::_pushDelta(const EpochDelta& delta)
{
    // A delta must reference the current epoch; before the first epoch every delta is rejected.
    if (!_current || delta.reference != _current->id) {
        logging::log(3, u"mcast::DeliveryState::_pushDelta: received delta with reference %d when expecting %d",
                     static_cast<int32>(delta.reference), _current ? static_cast<int32>(_current->id) : -1);
        return QvError::eBadProtocol;
    }
    ++_stats->pushedDeltas;
    EpochPtr next;
    const int32 code = applyDelta(*_current, delta, next);
    return code == QvError::eNoError ? _pushEpoch(next) : code;
}

void DeliveryState::_pushPacket(const McastMessagePtr& packet)
{
    const auto sequence = static_cast<int32>(packet->id);
    _received.insert(sequence);
    _packets.insert(sequence, packet);
    ++_stats->pushedPackets;
    // Packets beyond kHeldPacketLimit are dropped and counted as dropped.
    _stats->droppedPackets += _packets.keepWithin(kHeldPacketLimit);
}

bool DeliveryState::_idsMissing() const
{
    // Only the expected epoch's a ids count as required.
    return _expected && !difference(_expected->a, _received).empty();
}

void DeliveryState::_giveUpStaleIds()
{
    ++_epochsSeen;
    const IdSet missing = _expected ? difference(_expected->a, _received) : IdSet();
    // Only ids missing at every epoch since _missingSince stay tracked. Example: missing {5, 6} at
    // epoch 10 and {6} at 11 leaves {6}, still counted from 10. If only {7} were missing at 11,
    // the intersection would be empty and tracking would restart with {7} from 11.
    intersectInPlace(_stillMissing, missing);
    if (_stillMissing.empty()) {
        _stillMissing = missing;
        _missingSince = _epochsSeen;
        return;
    }
    if (_epochsSeen - _missingSince < kMissingEpochLimit) return;
    ++_stats->deadlocks;
    // Ids missing for the whole limit are treated as received, which releases a held delivery.
    uniteInPlace(_received, _stillMissing);
    _stillMissing.clear();
}

void DeliveryState::_prepare(const EpochPtr& epoch)
{
    intersectInPlace(_received, unite(epoch->a, epoch->b));
    ++_stats->pulledEpochs;
    _stats->pulledSkipped += epochsSkipped(_lastDelivered ? _lastDelivered->id : 0, epoch->id);
    _stats->lastCommitted = nowMillisecondsCount();
    _expected = epoch;
    _giveUpStaleIds();
    _prepared = epoch;
    // kDeltas takes the delta whenever makeDelta succeeds; other non-epoch modes take it only when
    // smaller. Example: an epoch of size 40 against a delta of size 12 is sent as the delta.
    if (_mode != DeliveryMode::kEpochs && _lastDelivered) {
        EpochDeltaPtr delta;
        if (makeDelta(_lastDelivered, epoch, delta) == QvError::eNoError
            && (_mode == DeliveryMode::kDeltas || delta->size() < epoch->size())) {
            _prepared = delta;
            ++_stats->pulledDeltas;
        }
    }
    // The last delivered epoch moves forward at preparation, even if the delivery is then held.
    _lastDelivered = epoch;
}

int32 DeliveryState::pull(std::vector<McastMessagePtr>& out, bool allPackets)
{
    if (!_active) return QvError::ePreconditionFailed;
    if (_held) {
        if (_idsMissing()) return QvError::eNoError;
        _held = false;
    } else {
        auto owner = _owner.lock();
        EpochPtr epoch = owner ? owner->ownerEpoch() : nullptr;
        // Only an owner epoch newer than both the last delivered and the current epoch is
        // prepared.
        if (epoch && (!_lastDelivered || epoch->id > _lastDelivered->id) && (!_current || epoch->id > _current->id))
            _prepare(epoch);
    }
    if (_idsMissing()) {
        // Packets are withheld too; held is set only when something is waiting, so a later pull
        // re-checks just the missing ids.
        _held = _prepared != nullptr;
        return QvError::eNoError;
    }
    if (_prepared) out.push_back(std::move(_prepared));
    _prepared.reset();
    _deliverPackets(out, allPackets);
    _stats->lastFulfilled = nowMillisecondsCount();
    return QvError::eNoError;
}

void DeliveryState::_deliverPackets(std::vector<McastMessagePtr>& out, bool allPackets)
{
    if (_packets.empty()) return;
    auto owner = _owner.lock();
    const bool descending = owner && owner->reverseOrder();
    if (allPackets) {
        for (auto& entry : _packets.pullAll(descending)) {
            out.push_back(std::move(entry.packet));
            ++_stats->pulledPackets;
        }
        return;
    }
    const auto& numbers = _packets.numbers().ids();
    // Single-packet mode takes one end of the number list: the back when the owner asks for
    // reverse order, otherwise the front.
    out.push_back(_packets.remove(descending ? numbers.back() : numbers.front()));
    ++_stats->pulledPackets;
}

} // namespace comm::routing::mcast
