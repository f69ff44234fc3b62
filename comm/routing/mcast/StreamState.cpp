/*
 * Feeds one stream's epochs and packets to the weakly held owner first, then into the state. A
 * strictly newer epoch replaces the current one and prunes the packet window. A packet the current
 * epoch does not list goes into the bounded window. Both then reach every member, and checkMembers
 * re-pushes the current epoch to members that lag behind.
 */
#include "comm/routing/mcast/StreamState.h"

#include <algorithm>

#include "comm/routing/mcast/McastCounting.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::routing::mcast {

StreamState::StreamState(uint32 stream, std::weak_ptr<IStreamOwner> owner) : _stream(stream), _owner(std::move(owner)) {}

int32 StreamState::push(const McastMessagePtr& message)
{
    // A null message is ignored and answers success.
    if (!message) return QvError::eNoError;
    const auto type = static_cast<McastType>(message->type());
    if (type != McastType::kEpoch && type != McastType::kPacket) return QvError::eBadParameter;
    if (message->stream() != _stream) return QvError::eVerifyFailed;
    if (type == McastType::kEpoch) return _pushEpoch(std::static_pointer_cast<Epoch>(message));
    _pushPacket(message);
    return QvError::eNoError;
}

int32 StreamState::_pushEpoch(const EpochPtr& epoch)
{
    // Ids must rise strictly; an equal or older epoch is only counted and never reaches the owner.
    if (_current && _current->id >= epoch->id) {
        ++_stats->dupEpochs;
        return QvError::eNoError;
    }
    // When the owner consumes the epoch, no counter or state changes.
    if (auto owner = _owner.lock(); owner && owner->consume(epoch)) return QvError::eNoError;
    ++_stats->pushedEpochs;
    // Runs before _current is replaced, so members are compared against the epoch about to be
    // dropped.
    if (_current && std::ranges::any_of(_members, [&](const auto& entry) {
            return entry.second->active() && entry.second->epochId() < _current->id;
        }))
        ++_stats->missedEpochs;
    // The gap is taken from the replaced id, or from 0 for the first epoch.
    _stats->skippedEpochs += epochsSkipped(_current ? _current->id : 0, epoch->id);
    _stats->lastActivity = nowMillisecondsCount();
    _current = epoch;
    // Packets whose numbers the new epoch's sets list are stood for by it and leave the window.
    _stats->deletedPackets += _packets.removeIn(unite(epoch->a, epoch->b));
    _arrivalsAtEpochs.push_back(_packets.arrivals());
    if (_arrivalsAtEpochs.size() > kUncoveredEpochLimit) _arrivalsAtEpochs.pop_front();
    // The pop above keeps the deque at the limit at most. At the limit, the front is the arrival
    // count when the oldest of the last kUncoveredEpochLimit epochs came, so earlier arrivals have
    // gone unlisted through all of them.
    if (_arrivalsAtEpochs.size() == kUncoveredEpochLimit) {
        _stats->deletedPackets += _packets.removeArrivedBefore(_arrivalsAtEpochs.front());
    }
    _tellMembers(epoch);
    return QvError::eNoError;
}

void StreamState::_pushPacket(const McastMessagePtr& packet)
{
    if (auto owner = _owner.lock(); owner && owner->consume(packet)) return;
    const auto sequence = static_cast<int32>(packet->id);
    // A packet the current epoch already lists counts as a duplicate, as does one the window
    // refuses to insert.
    const bool held = _current && (_current->a.contains(sequence) || _current->b.contains(sequence));
    // Unlike a duplicate epoch, a duplicate packet still refreshes lastActivity.
    _stats->lastActivity = nowMillisecondsCount();
    if (held || !_packets.insert(sequence, packet)) {
        ++_stats->dupPackets;
        return;
    }
    ++_stats->pushedPackets;
    // Trimmed after the insert, so the new packet counts towards the bound.
    _stats->deletedPackets += _packets.keepWithin(kWindowPacketLimit);
    _tellMembers(packet);
}

void StreamState::_tellMembers(const McastMessagePtr& message)
{
    for (auto& [id, member] : _members) member->push(message);
}

int32 StreamState::addMember(int32 id)
{
    if (_members.contains(id)) return QvError::eExists;
    auto owner = _owner.lock();
    auto member = owner ? owner->makeMember(id) : nullptr;
    if (!member) return QvError::eNoMemory;
    _members.emplace(id, std::move(member));
    return QvError::eNoError;
}

int32 StreamState::removeMember(int32 id)
{
    auto found = _members.find(id);
    if (found == _members.end()) return QvError::eNotFound;
    // The member leaves the table before close runs, and the local keeps it alive through the
    // call.
    auto member = std::move(found->second);
    _members.erase(found);
    member->close();
    return QvError::eNoError;
}

int32 StreamState::checkMembers(uint64 intervalMilliseconds)
{
    // Nothing is re-pushed while inactive or before the first epoch.
    if (!_active || !_current) return QvError::eNoError;
    const uint64 now = nowMillisecondsCount();
    int32 first = QvError::eNoError;
    for (auto& [id, member] : _members) {
        // With lastActivity 1000 and an interval of 500, the member is skipped at now 1400 and
        // pushed to at 1600.
        if (!member->active() || member->lastActivity() + intervalMilliseconds > now
            || member->epochId() >= _current->id)
            continue;
        const int32 code = member->push(_current);
        // Counted whether or not the push succeeds.
        ++_stats->deadlocks;
        member->countDeadlock();
        if (first == QvError::eNoError && code != QvError::eNoError) first = code;
    }
    return first;
}

} // namespace comm::routing::mcast
