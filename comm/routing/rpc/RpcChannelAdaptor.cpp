/*
 * Sits between a transport stack and one peer queue of the routing engine. push parses each
 * packet's payload into a message and pushes the batch into the endpoint queue. pull takes
 * messages from the queue and serializes each into a store that becomes one packet. The endpoint's
 * notifications reach the stack through _net, a notifiable made from it and attached to the queue,
 * and _listener, which calls _onEndpointNotified. init must run before push and pull, which use
 * _stats unchecked; init makes _stats when none was given.
 */
#include "comm/routing/rpc/RpcChannelAdaptor.h"

#include "comm/routing/rpc/RpcMessageParser.h"
#include "comm/stack/StackLinking.h"
#include "comm/stack/StackTag.h"
#include "comm/time/PlatformTime.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::routing::rpc {

namespace cs = comm::stack;

namespace {

// Adds the milliseconds since it was made to the accumulator when it ends.
class ScopedTiming
{
public:
    // The elapsed microseconds are divided by 1000 as integers, so a span of 1999 µs adds 1.
    explicit ScopedTiming(comm::stats::Accumulator& into) : _into(into), _start(comm::time::nowMicroseconds()) {}
    ~ScopedTiming() { _into.add((comm::time::nowMicroseconds() - _start) / 1000); }
    ScopedTiming(const ScopedTiming&) = delete;
    ScopedTiming& operator=(const ScopedTiming&) = delete;

private:
    comm::stats::Accumulator& _into;
    int64 _start;
};

} // namespace

class RpcChannelAdaptor::EndpointListener final : public comm::notify::IPayloadNotifiable<long long>
{
public:
    explicit EndpointListener(RpcChannelAdaptor& adaptor) : _adaptor(adaptor) {}
    // The payload is ignored: any notification from the endpoint triggers an outbound
    // notification.
    void notify(const long long&) override { _adaptor._onEndpointNotified(); }

private:
    RpcChannelAdaptor& _adaptor;
};

RpcChannelAdaptor::RpcChannelAdaptor(const comm::transport::stack::ChannelIdPair& channel,
                                     std::shared_ptr<ChannelQueue> endpoint,
                                     std::shared_ptr<comm::transport::stack::ProtocolAdaptorStats> stats)
    : TransportLayer(u"RpcChannelAdaptor", std::move(stats)), _listener(std::make_shared<EndpointListener>(*this)),
      _channel(channel), _endpoint(std::move(endpoint))
{
}

RpcChannelAdaptor::~RpcChannelAdaptor()
{
    _net.clear();
}

int32 RpcChannelAdaptor::init()
{
    QvString name;
    // For an endpoint member 7 on channel pair (1, 2) this gives "RpcChannelAdaptor[7,1:2]";
    // without an endpoint the id part is 0.
    name.format(u"%s[%d,%d:%d]", u"RpcChannelAdaptor", endpointId(), _channel.first, _channel.second);
    _name = name;
    _tag = cs::StackTag(_name.getText(), _id.session, _id.index);
    if (!_stats) {
        try {
            _stats = std::make_shared<comm::transport::stack::ProtocolAdaptorStats>();
        } catch (const std::bad_alloc&) {
            return QvError::eNoMemory;
        }
    }
    // The adaptor's own listener is put on the net first, so the notifiable given to the endpoint
    // reaches _onEndpointNotified.
    _net.addListener(_listener);
    if (_endpoint) _endpoint->addListener(_net.makeNotifiable());
    return QvError::eNoError;
}

void RpcChannelAdaptor::reset()
{
    // The net is emptied before the endpoint is released.
    _net.clear();
    _endpoint.reset();
}

int32 RpcChannelAdaptor::push(cs::PacketList& packets)
{
    // The pushes statistic counts the packets received, before any is found empty or fails to
    // parse.
    const uint64 count = _countPackets(packets);
    _stats->pushes.add(static_cast<int64>(count));
    RpcMessageList messages;
    int32 code = _translatePackets(packets, messages);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"push: failed while processing one or more packets of %u packets",
                           static_cast<uint32>(count));
    }
    // With nothing parsed, the translation code is the answer, which is eNoError when every packet
    // was skipped.
    if (messages.empty()) return code;
    // Starts as a failure so that a missing endpoint is reported once the messages are counted as
    // drops.
    int32 pushed = QvError::eNotFound;
    if (_endpoint) {
        ScopedTiming timing(_stats->pushTime);
        pushed = _endpoint->push(messages);
    } else {
        _countDrop(messages.size());
    }
    if (qvFailed(pushed)) {
        logging::logResult(pushed, 3, _tag, u"push: failed to push one or more %u messages into the routing engine",
                           static_cast<uint32>(messages.size()));
        // A translation failure comes first and keeps its code; the push failure is returned only
        // when translation succeeded.
        if (!qvFailed(code)) code = pushed;
    }
    return code;
}

int32 RpcChannelAdaptor::pull(cs::PacketList& packets)
{
    RpcMessageList messages;
    int32 code = QvError::eNoError;
    // Without an endpoint the pull succeeds with no messages and so appends no packets.
    if (_endpoint) {
        ScopedTiming timing(_stats->pullTime);
        code = _endpoint->pull(messages);
    }
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"pull: failed to pull one or more packets from the routing engine");
    }
    cs::PacketList made;
    const int32 translated = _translateMessages(messages, made);
    if (qvFailed(translated)) {
        logging::logResult(translated, 3, _tag, u"pull: failed while processing one or more of %u messages",
                           static_cast<uint32>(messages.size()));
        if (!qvFailed(code)) code = translated;
    }
    _stats->pulls.add(static_cast<int64>(made.size()));
    // The made packets are appended after whatever packets already holds, and pulls counts only
    // these.
    packets.insert(packets.end(), made.begin(), made.end());
    return code;
}

int32 RpcChannelAdaptor::serializeMessage(RpcMessagePtr)
{
    return QvError::eNotImplemented;
}

int32 RpcChannelAdaptor::deserializePacket(cs::PacketPtr)
{
    return QvError::eNotImplemented;
}

int32 RpcChannelAdaptor::_translatePackets(const cs::PacketList& packets, RpcMessageList& messages)
{
    int32 first = QvError::eNoError;
    for (const cs::PacketPtr& packet : packets) {
        // Null packets are skipped without counting a drop.
        if (!packet) continue;
        const int32 code = _translatePacket(packet, messages);
        if (qvFailed(code)) {
            _countDrop();
            if (first == QvError::eNoError) first = code;
        }
    }
    return first;
}

int32 RpcChannelAdaptor::_translatePacket(const cs::PacketPtr& packet, RpcMessageList& messages)
{
    const uint32 size = packet->payloadSize();
    // An empty payload is neither a message nor a drop, and adds no bytes.
    if (size == 0 || !packet->payload()) return QvError::eNoError;
    QvMemReader reader(packet->payload());
    RpcMessagePtr message;
    int32 code = QvError::eNoError;
    {
        ScopedTiming timing(_stats->deserializeTime);
        code = parse(reader, message);
    }
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_translatePacket: failed to deserialize packet with size %u", size);
        return code;
    }
    // Only payloads that parse add to pushedBytes.
    _stats->pushedBytes += size;
    messages.push_back(std::move(message));
    return QvError::eNoError;
}

int32 RpcChannelAdaptor::_translateMessages(const RpcMessageList& messages, cs::PacketList& packets)
{
    int32 first = QvError::eNoError;
    for (const RpcMessagePtr& message : messages) {
        if (!message) continue;
        const int32 code = _translateMessage(message, packets);
        if (qvFailed(code)) {
            _countDrop();
            if (first == QvError::eNoError) first = code;
        }
    }
    return first;
}

int32 RpcChannelAdaptor::_translateMessage(const RpcMessagePtr& message, cs::PacketList& packets)
{
    auto store = std::make_shared<QvMemStore>(kInitialStoreSize);
    int32 code = QvError::eNoError;
    {
        ScopedTiming timing(_stats->serializeTime);
        QvMemWriter writer(store);
        code = message->serialize(writer);
    }
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_translateMessage: failed to serialize message");
        return code;
    }
    const uint32 size = store->getSize();
    // A message that serializes to no bytes produces no packet and no failure.
    if (size == 0) return QvError::eNoError;
    code = cs::appendPacket(packets, std::move(store));
    // Bytes are counted only once the packet has been appended.
    if (!qvFailed(code)) _stats->pulledBytes += size;
    return code;
}

void RpcChannelAdaptor::_onEndpointNotified()
{
    ScopedTiming timing(_stats->notifyTime);
    // The stack is told by this layer's id that it has outbound data.
    cs::notifyOutbound(_id);
}

} // namespace comm::routing::rpc
