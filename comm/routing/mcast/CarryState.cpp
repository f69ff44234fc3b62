/*
 * Sends multicast messages on one channel for one anchor. pushBatch checks the active and blocked
 * flags. For each message it checks that the stream may be carried, counts the message by type and
 * forwards it to the stream's carrier, which the channel makes on first use. pull gathers every
 * carrier's output unless the state is held. close resets the counters and closes every carrier.
 */
#include "comm/routing/mcast/CarryState.h"

#include <algorithm>

#include "comm/logging/Log.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::routing::mcast {

CarryState::CarryState(int32 ownId, CarryAnchor anchor, SourceFilter filter, std::pair<int32, int32> channelKey,
                       std::shared_ptr<ICarryChannel> channel)
    : _ownId(ownId), _anchor(std::move(anchor)), _filter(filter), _channelKey(channelKey), _channel(std::move(channel))
{
}

bool CarryState::mayCarry(int32 stream) const
{
    // A filter match for this anchor's own id refuses the stream outright.
    if (_filter.matches(_anchor.id, _ownId, stream)) return false;
    if (!_anchor.fixedStreams) return _filter.anyAccepts(_anchor.anchors, _ownId, stream);
    // With fixed streams, the filter must admit the stream and the (own id, stream) pair must be
    // listed.
    return _filter.admits(_ownId, stream)
        && std::ranges::find(*_anchor.fixedStreams, std::pair{_ownId, stream}) != _anchor.fixedStreams->end();
}

int32 CarryState::pushBatch(const std::vector<McastMessagePtr>& messages)
{
    if (!_active) return QvError::ePreconditionFailed;
    if (_blocked) return QvError::eBadStatus;
    int32 first = QvError::eNoError;
    for (const auto& message : messages) {
        const int32 code = _push(message);
        // Every message is tried; the first answer other than eNoError is kept.
        if (first == QvError::eNoError && code != QvError::eNoError) first = code;
    }
    return first;
}

int32 CarryState::_push(const McastMessagePtr& message)
{
    if (!message) return QvError::eNoError;
    const auto stream = static_cast<int32>(message->stream());
    if (!mayCarry(stream)) {
        // The channel key prints as "%d:%d".
        logging::log(3, u"mcast::CarryState::_push: can't send %s on stream %d from anchor %d on channel %d:%d",
                     message->isEpoch() ? u"epoch" : u"packet", stream, _anchor.id, _channelKey.first,
                     _channelKey.second);
        // A refused message counts nowhere and reaches no stream.
        return QvError::eBadProtocol;
    }
    switch (message->type()) {
    // Counting happens before the stream lookup, so a message whose stream cannot be made is still
    // counted.
    case static_cast<uint8>(McastType::kEpoch): ++_counters.epochs; break;
    case static_cast<uint8>(McastType::kEpochDelta): ++_counters.deltas; break;
    default: ++_counters.packets; break;
    }
    auto target = _streamFor(message->stream());
    if (!target) return QvError::eNoMemory;
    const int32 code = target->push(message);
    // Status answers at or below eNoError, such as eYes, are folded into eNoError.
    return code <= QvError::eNoError ? QvError::eNoError : code;
}

std::shared_ptr<ICarriedStream> CarryState::_streamFor(uint32 stream)
{
    if (auto found = _streams.find(stream); found != _streams.end()) return found->second;
    // A refusal or a failed make is not cached, so the next message for that stream tries again;
    // _push answers eNoMemory for it.
    if (!_channel || !_channel->admit(stream)) return nullptr;
    auto made = _channel->createStream(stream);
    if (made) _streams.emplace(stream, made);
    return made;
}

int32 CarryState::pull(std::vector<McastMessagePtr>& out)
{
    if (!_active) return QvError::ePreconditionFailed;
    // While held nothing is gathered, yet success is answered.
    if (_held) return QvError::eNoError;
    for (auto& [id, stream] : _streams) stream->pull(out);
    return QvError::eNoError;
}

void CarryState::close()
{
    _counters = {};
    // The map is moved out and cleared first, so _streams is empty while the carriers close.
    auto streams = std::move(_streams);
    _streams.clear();
    for (auto& [id, stream] : streams) stream->close();
}

} // namespace comm::routing::mcast
