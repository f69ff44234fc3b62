/*
 * The shaping layer between a lower stack and the one above it. push carries inbound packets up,
 * through ShapingUnframer when the mode is bidirectional. pull takes packets from above and,
 * through a Shaper, paces them and in bidirectional mode frames them into chunks. init opens a
 * channel with the configuration's policy and picks the direction rule by role. The channel grants
 * budgets and receives status, demand and stats reports. A periodic tick refills tokens and pulls
 * more data, and other timers report stats and apply delayed demand changes; the destructor
 * cancels all three.
 */
#include "comm/io/stack/ShapingStack.h"

#include <string>

#include "comm/logging/Log.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/time/PlatformTime.h"
#include "comm/types/ResultFunction.h"
#include "comm/types/WeakFunction.h"
#include "comm/stack/NameTables.h"
#include "comm/stack/StackLinking.h"
#include "comm/transport/GlobalShaping.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::io::stack {

namespace {

using comm::stack::Packet;
using comm::stack::PacketList;
using comm::stack::PacketPtr;

// The bytes a packet puts on the wire: its headers, then its payload.
std::vector<uint8> bytesOf(const Packet& packet)
{
    // Headers are written before the payload, so the bytes are the packet as it goes on the wire.
    QvMemStore headers;
    QvMemWriter writer(headers);
    packet.writeHeaders(writer);
    std::vector<uint8> bytes(headers.getData(), headers.getData() + headers.getSize());
    if (packet.payloadSize() > 0) {
        const uint8* payload = packet.payload()->getData();
        bytes.insert(bytes.end(), payload, payload + packet.payloadSize());
    }
    return bytes;
}

int32 packetOf(const std::vector<uint8>& bytes, PacketPtr& out)
{
    std::shared_ptr<QvMemStore> store;
    // The store is sized to the bytes. For empty bytes nothing is written and the packet is empty.
    const int32 code = comm::stack::makeStore(static_cast<uint32>(bytes.size()), store);
    if (qvFailed(code)) return code;
    if (!bytes.empty()) store->write(bytes.data(), static_cast<uint32>(bytes.size()), 0);
    out = std::make_shared<Packet>(std::move(store));
    return QvError::eNoError;
}

} // namespace

ShapingStack::ShapingStack(std::shared_ptr<ShapingConfig> config, std::shared_ptr<Stats> stats)
    : TransportLayer(u"ShapingStack", std::move(stats)), _config(std::move(config))
{
}

ShapingStack::~ShapingStack()
{
    // Timers are cancelled before the channel closes, so their steps do not run during teardown.
    _stopTimer(_tickTimer);
    _stopTimer(_statsTimer);
    _stopTimer(_demandTask);
    // The allocator outlives the layer (the configuration holds it): what it
    // granted for this stream is released here.
    if (_channel) _channel->close();
}

int32 ShapingStack::_startTimer(int64 dueMs, int64 periodMs, void (ShapingStack::*step)(),
                                std::shared_ptr<comm::schedule::task::ITimedTask>& out)
{
    const auto layer = std::static_pointer_cast<ShapingStack>(self());
    // The step is a member pointer such as &ShapingStack::_onTickTimer, called on the layer
    // obtained from self() rather than on this.
    const comm::types::WeakFunction<ShapingStack> callback(layer, [step](ShapingStack& it) { (it.*step)(); });
    using comm::schedule::task::FunctionAction;
    std::shared_ptr<FunctionAction> action;
    int32 code = FunctionAction::create(comm::types::ResultFunction([callback] { callback(); }), action);
    if (qvFailed(code)) return code;
    std::shared_ptr<comm::schedule::task::ITimedTask> timer;
    code = comm::schedule::task::makeTimedTask(action, dueMs, periodMs, timer);
    if (qvFailed(code)) return code;
    comm::schedule::task::TaskPoster poster;
    code = poster.post(timer);
    if (qvFailed(code)) return code;
    // out is set only when every step succeeded; on failure the caller's pointer keeps its old
    // value.
    out = std::move(timer);
    return QvError::eNoError;
}

void ShapingStack::_stopTimer(std::shared_ptr<comm::schedule::task::ITimedTask>& timer)
{
    if (timer) timer->cancel();
    timer.reset();
}

int32 ShapingStack::init()
{
    if (!_config || !_stats) return QvError::ePreconditionFailed;
    // Read once. When shaping is off, the channel is still opened and given the rule, but no
    // shaper or unframer is made, so push and pull pass packets through unchanged.
    const bool enabled = transport::shapingEnabled();
    logging::log(1, _tag, u"init: role=%s mode=%s source=%s stats=%d shaping=%s",
                 comm::stack::nameOf(comm::stack::kShapingRoleNames, _config->role),
                 comm::stack::nameOf(comm::stack::kShapingModeNames, _config->mode),
                 comm::stack::nameOf(comm::stack::kShapingSourceNames, _config->reserved), _config->reservedTail,
                 enabled ? u"yes" : u"no");
    if (!_config->policy) return QvError::eNullPointer;
    auto layer = std::static_pointer_cast<ShapingStack>(self());
    const int32 opened = _config->policy->open(std::weak_ptr<IShapingAllocatee>(layer), _channel);
    if (qvFailed(opened)) return opened;
    if (!_channel) return QvError::eNullPointer;
    ++_stats->connects;

    // The endpoint role uses direction record 0 and the server role uses record 1. Any other role,
    // or a missing record, fails with eBadParameter.
    int32 ruleKey = -1;
    if (_config->role == ShapingConfig::kEndpointRole) ruleKey = 0;
    if (_config->role == ShapingConfig::kServerRole) ruleKey = 1;
    if (ruleKey < 0) return QvError::eBadParameter;
    const auto rule = _config->directions.find(ruleKey);
    if (rule == _config->directions.end()) return QvError::eBadParameter;
    _rule = rule->second;
    _channel->setRule(_rule);
    if (!enabled) return QvError::eNoError;

    // Upstream mode makes a bare shaper for outbound data only. Bidirectional mode makes it
    // chunked and adds the unframer for inbound chunks; other modes make neither.
    if (_config->mode == kUpstreamMode || _config->mode == kBidirectionalMode) {
        _shaper = std::make_unique<Shaper>(_config->mode == kBidirectionalMode);
    }
    if (_config->mode == kBidirectionalMode) _unframer = std::make_unique<ShapingUnframer>(*this);
    // reservedTail is a period in milliseconds; the first stats report is due one period from now.
    if (_config->reservedTail > 0) {
        const int64 period = _config->reservedTail;
        return _startTimer(comm::time::nowMilliseconds() + period, period, &ShapingStack::_reportStats, _statsTimer);
    }
    return QvError::eNoError;
}

int32 ShapingStack::push(PacketList& packets)
{
    // bytesRead counts the bytes as they arrive, before unframing.
    if (_stats) _stats->bytesRead += comm::stack::packetBytes(packets);
    const int32 code = _unframer ? _shapedPush(packets) : _unshapedPush(packets);
    // Any failure is raised to the stack as eIOError, while the original code is returned to the
    // caller.
    if (qvFailed(code)) _raiseError(QvError::eIOError);
    return code;
}

int32 ShapingStack::pull(PacketList& packets)
{
    // Only the packets appended by this call are counted, after framing.
    const std::size_t before = packets.size();
    const int32 code = _shaper ? _shapedPull(packets) : _unshapedPull(packets);
    if (_stats) {
        PacketList released(packets.begin() + static_cast<std::ptrdiff_t>(before), packets.end());
        _stats->bytesWritten += comm::stack::packetBytes(released);
    }
    return code;
}

int32 ShapingStack::_unshapedPush(PacketList& packets)
{
    if (_stats) _stats->pushes.add(static_cast<int64>(_countPackets(packets)));
    const int32 code = _links.pushTarget(packets);
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"_unshapedPush: error pushing packets up the stack");
    return code;
}

int32 ShapingStack::_shapedPush(PacketList& packets)
{
    std::vector<std::vector<uint8>> data;
    // The whole batch is unframed before anything goes up; if it yields no data, nothing is pushed
    // and eNoError is returned.
    for (const PacketPtr& packet : packets) {
        if (!packet) continue;
        const std::vector<uint8> bytes = bytesOf(*packet);
        const int32 code = _unframer->read(bytes.data(), bytes.size(), data);
        // An unframing error stops the batch, and nothing from it goes up.
        if (qvFailed(code)) {
            logging::logResult(code, 3, _tag, u"_shapedPush: error unframing packets");
            return code;
        }
    }
    PacketList up;
    for (const std::vector<uint8>& bytes : data) {
        PacketPtr packet;
        const int32 code = packetOf(bytes, packet);
        if (qvFailed(code)) return code;
        up.push_back(std::move(packet));
    }
    if (up.empty()) return QvError::eNoError;
    if (_stats) _stats->pushes.add(static_cast<int64>(up.size()));
    const int32 code = _links.pushTarget(up);
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"_shapedPush: error pushing packets up the stack");
    return code;
}

int32 ShapingStack::_unshapedPull(PacketList& packets)
{
    PacketList pulled;
    const int32 code = _links.pullTarget(pulled);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_unshapedPull: error pulling packets from top stack");
        return code;
    }
    if (_stats) _stats->pulls.add(static_cast<int64>(_countPackets(pulled)));
    // Null packets are dropped.
    for (PacketPtr& packet : pulled) {
        if (packet) packets.push_back(std::move(packet));
    }
    return QvError::eNoError;
}

int32 ShapingStack::_shapedPull(PacketList& packets)
{
    // The first pull runs a tick itself, so it refills and reports before any tick timer exists.
    if (!_ticked) tick();
    // Queued bytes are cut before pulling more and again afterwards, so freshly pulled data can
    // leave in the same call while tokens last.
    if (_shaper->hasWork()) _cutChunks(packets);
    const int32 code = _pullTokens();
    if (_shaper->hasWork()) _cutChunks(packets);
    _startTickTimer();
    if (qvFailed(_adjustDemand())) logging::log(3, _tag, u"pull: error adjusting demand");
    return code;
}

int32 ShapingStack::_pullTokens()
{
    // Pulls from above only when the shaper can send and holds no work. Pending values 1 and 2
    // also count as work and block the pull.
    if (!_shaper->canSend()) return QvError::eNoError;
    if (_shaper->hasWork()) return QvError::eNoError;
    PacketList pulled;
    const int32 code = _links.pullTarget(pulled);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_pullTokens: error pulling packets from stack");
        return code;
    }
    if (_stats) _stats->pulls.add(static_cast<int64>(_countPackets(pulled)));
    for (const PacketPtr& packet : pulled) {
        if (packet) _shaper->queue(bytesOf(*packet));
    }
    // The channel always sees the current queue size after a pull.
    _channel->reportQueued(_shaper->queuedBytes());
    return QvError::eNoError;
}

void ShapingStack::_cutChunks(PacketList& out)
{
    for (const std::vector<uint8>& chunk : _shaper->cutChunks()) {
        PacketPtr packet;
        if (qvFailed(packetOf(chunk, packet))) {
            logging::log(3, _tag, u"_shapedPull: error framing one or more packets");
            // At the first framing failure the remaining chunks of this cut are not added.
            return;
        }
        out.push_back(std::move(packet));
    }
}

void ShapingStack::tick()
{
    if (!_shaper) return;
    _ticked = true;
    ShapingStatus status;
    // The status describes the tick just ended. Example: budget 1000 with 300 tokens left reports
    // 300 left and 700 used, and only then are the tokens refilled.
    status.bytesLeft = _shaper->tokens();
    status.bytesUsed = _shaper->budget() - _shaper->tokens();
    status.queuedBytes = _shaper->queuedBytes();
    status.canSend = _shaper->canSend();
    _channel->reportStatus(status);
    _shaper->refill();
    // After the refill, data waiting above is taken in and the demand is updated at once.
    _pullTokens();
    _adjustDemand();
    _startTickTimer();
}

int32 ShapingStack::_adjustDemand()
{
    const uint64 demand = _shaper->queuedBytes();
    // The channel is told only when the queued bytes differ from the last demand it accepted.
    if (demand == _demand) return QvError::eNoError;
    int64 dueMs = 0;
    const int32 code = _channel->changeDemand(_rule, demand, dueMs);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"setDemand: failed to change our demand for the outbound stream");
        return code;
    }
    _demand = demand;
    // A positive due time is absolute. A one-off timer at that time replaces any pending demand
    // timer and applies the stored demand later.
    if (dueMs <= 0) return QvError::eNoError;
    _stopTimer(_demandTask);
    return _startTimer(dueMs, 0, &ShapingStack::_applyDueDemand, _demandTask);
}

void ShapingStack::_applyDueDemand()
{
    // Cleared first, since this timer has already fired.
    _demandTask.reset();
    const int32 code = _channel->applyDemand(_rule, _demand);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"setDemand: failed to change our demand for the outbound stream");
    }
}

void ShapingStack::_onTickTimer()
{
    tick();
    // With nothing queued, the tick timer stops only when the channel allows it; otherwise ticking
    // goes on.
    if (!_shaper->hasWork()) {
        if (_channel->mayStopTick()) _stopTimer(_tickTimer);
        return;
    }
    // The outbound notification goes out only when the refilled tokens allow a chunk.
    if (_shaper->canSend()) comm::stack::notifyOutbound(_id);
}

void ShapingStack::_startTickTimer()
{
    // Only one tick timer runs at a time, and none starts without work.
    if (_tickTimer || !_shaper->hasWork()) return;
    const int32 code = _startTimer(comm::time::nowMilliseconds() + kTickMilliseconds, kTickMilliseconds,
                                   &ShapingStack::_onTickTimer, _tickTimer);
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"tick: error starting the tick timer");
}

void ShapingStack::_reportStats()
{
    // Reports only the changes since the previous report, then records the new totals.
    _channel->reportStats(_stats->bytesRead - _reportedRead, _stats->bytesWritten - _reportedWritten,
                          _stats->connects - _reportedConnects);
    _reportedRead = _stats->bytesRead;
    _reportedWritten = _stats->bytesWritten;
    _reportedConnects = _stats->connects;
}

std::vector<ShapingRegistration> ShapingStack::identity() const
{
    // The outbound registration, key 0, is always present; the inbound one, key 1, is added only
    // in bidirectional mode.
    std::vector<ShapingRegistration> registrations{{0, QvString(u"outbound")}};
    if (_config->mode == kBidirectionalMode) registrations.push_back({1, QvString(u"inbound")});
    return registrations;
}

void ShapingStack::reportDemand(uint16 value)
{
    // Recorded even when no channel is open yet.
    _peerDemand = value;
    if (_channel) _channel->reportPeerDemand(_rule, value);
}

void ShapingStack::grantBudget(uint16 value)
{
    if (!_shaper) return;
    // Outbound is notified only when this grant unblocked the shaper.
    if (_shaper->grant(value)) comm::stack::notifyOutbound(_id);
}

void ShapingStack::storeInShaper(uint16 value)
{
    _storedValue = value;
}

void ShapingStack::_setPeerValue(int index, uint16 value)
{
    // Values reach the peer only in chunked, bidirectional shaping. Indices 0 and 1 make a chunk
    // due and so notify outbound; index 2 waits for a chunk cut anyway.
    if (!_shaper || !_unframer) return;
    _shaper->setPending(index, value);
    if (index < 2) comm::stack::notifyOutbound(_id);
}

void ShapingStack::setIndex(uint32 index)
{
    // Index 3 gives the tag name "ShapingStack[3]", and the session and index are kept.
    const std::string digits = std::to_string(index);
    std::u16string name = u"ShapingStack[";
    name.append(digits.begin(), digits.end());
    name += u"]";
    _tag = comm::stack::StackTag(name.c_str(), _id.session, _id.index);
}

} // namespace comm::io::stack
