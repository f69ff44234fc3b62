/*
 * Implements the multiplexer. push pops each packet's id, groups the packets into id-ordered
 * buckets and pushes each bucket to its link. pull lets the round-robin strategy collect (id,
 * packet) pairs from ready links and pushes each id back on as a header. A notification whose
 * sender path extends this mux's own path marks the next path element ready. Both directions keep
 * going past failures, counting drops, and answer the first failure.
 */
#include "comm/transport/stack/TransportMux.h"

#include <algorithm>

namespace comm::transport::stack {

// Builds "[a, b]" from the path's elements; an empty path gives "[]".
QvString pathText(const std::vector<int64>& path)
{
    QvString text(u"[");
    for (std::size_t index = 0; index < path.size(); ++index) {
        if (index > 0) text += u", ";
        text += QvString(path[index]);
    }
    text += u"]";
    return text;
}

// The base, and so _links, is constructed before _strategy, which keeps a reference to it; _config
// is copied before the strategy takes its own copy.
TransportMux::TransportMux(const QvChar* name, std::shared_ptr<TransportMuxConfig> config,
                           std::shared_ptr<TransportMuxStats> stats)
    : TransportLayer(name, std::move(stats)), _config(config), _strategy(_links, config)
{
}

int32 TransportMux::init()
{
    return _config && _stats ? QvError::eNoError : QvError::ePreconditionFailed;
}

void TransportMux::reset()
{
    // Only the links are dropped; the strategy's round lists keep their ids.
    _links.clear();
}

void TransportMux::link(int64 id, std::shared_ptr<comm::stack::ILink> link)
{
    // A null link is still handed to the link manager but is not marked ready.
    const bool linked = link != nullptr;
    _links.link(id, std::move(link));
    if (linked) _strategy.markReady(id);
}

void TransportMux::setTarget(std::shared_ptr<comm::stack::ILink> link)
{
    this->link(0, std::move(link));
}

int32 TransportMux::push(PacketList& packets)
{
    // Statistics are used without a check here, so init must have succeeded first.
    _stats->pushes.add(static_cast<int64>(_countPackets(packets)));
    std::vector<Bucket> buckets;
    const int32 sorted = _sortPackets(packets, buckets);
    if (qvFailed(sorted)) {
        logging::logResult(sorted, 3, _tag, u"push: failed while sorting one or more of %u packets",
                           static_cast<uint32>(_countPackets(packets)));
    }
    // Buckets that were sorted are pushed even after a sort failure; the answer is then the sort
    // failure.
    const int32 pushed = _pushBuckets(buckets);
    if (qvFailed(pushed)) {
        logging::logResult(pushed, 3, _tag, u"push: failed to push one or more of %u buckets up the stack",
                           static_cast<uint32>(buckets.size()));
    }
    return qvFailed(sorted) ? sorted : pushed;
}

int32 TransportMux::_sortPackets(const PacketList& packets, std::vector<Bucket>& buckets)
{
    int32 first = QvError::eNoError;
    for (const PacketPtr& packet : packets) {
        if (!packet) continue;
        int64 id = 0;
        const int32 code = _readId(*packet, id);
        if (qvFailed(code)) {
            _countDrop();
            if (first == QvError::eNoError) first = code;
            continue;
        }
        // Binary search keeps the buckets sorted by id, and a new id gets its bucket in place. Ids
        // 7, 3, 7 on packets a, b, c give (3: [b]) and (7: [a, c]).
        auto bucket = std::lower_bound(buckets.begin(), buckets.end(), id,
                                       [](const Bucket& entry, int64 wanted) { return entry.first < wanted; });
        if (bucket == buckets.end() || bucket->first != id) bucket = buckets.insert(bucket, Bucket(id, {}));
        bucket->second.push_back(packet);
    }
    return first;
}

int32 TransportMux::_pushBuckets(std::vector<Bucket>& buckets)
{
    int32 first = QvError::eNoError;
    for (Bucket& bucket : buckets) {
        if (bucket.second.empty()) continue;
        // Packets for an id with no link are counted both as drops and in pushedUnknown.
        if (!_links.getLink(bucket.first)) {
            const auto count = static_cast<uint32>(bucket.second.size());
            _countDrop(count);
            _stats->pushedUnknown += count;
            logging::log(2, _tag, u"_pushBuckets: dropping %u packets on missing link %I64d", count, bucket.first);
            continue;
        }
        const int32 code = _links.pushLink(bucket.first, bucket.second);
        if (qvFailed(code) && first == QvError::eNoError) first = code;
    }
    return first;
}

int32 TransportMux::pull(PacketList& packets)
{
    MuxPackets pairs;
    const int32 pulled = _strategy.pull(pairs);
    if (qvFailed(pulled)) {
        logging::logResult(pulled, 3, _tag, u"pull: failed to pull one or more packets through the strategy");
    }
    // Counts every pair the strategy gave, before labelling; no pair is null because the strategy
    // skips null packets.
    _stats->pulls.add(static_cast<int64>(pairs.size()));
    const int32 labelled = _labelPackets(pairs, packets);
    if (qvFailed(labelled)) {
        logging::logResult(labelled, 3, _tag, u"pull: failed while processing one or more of %u packets",
                           static_cast<uint32>(pairs.size()));
    }
    return qvFailed(pulled) ? pulled : labelled;
}

int32 TransportMux::_labelPackets(MuxPackets& pairs, PacketList& out)
{
    int32 first = QvError::eNoError;
    for (auto& [id, packet] : pairs) {
        // A packet whose header cannot be pushed is dropped and counted; the others keep pair
        // order.
        const int32 code = _writeId(*packet, id);
        if (qvFailed(code)) {
            _countDrop();
            if (first == QvError::eNoError) first = code;
            continue;
        }
        out.push_back(std::move(packet));
    }
    return first;
}

void TransportMux::handleInbound(const comm::stack::IStackEvent& event)
{
    switch (event.type()) {
    case comm::stack::kWiredEvent:
    case comm::stack::kErrorEvent:
        return;
    case comm::stack::kNotifyEvent: {
        int64 id = 0;
        if (_notifiedLink(static_cast<const comm::stack::NotifyEvent&>(event), id)) _strategy.markReady(id);
        return;
    }
    default:
        _logSpurious(u"handleInbound: spurious event: %d", event.type());
    }
}

bool TransportMux::_notifiedLink(const comm::stack::NotifyEvent& event, int64& id)
{
    const std::vector<int64>& notifier = event.notifier().path;
    const std::vector<int64>& own = _id.path;
    const std::size_t shared = std::min(notifier.size(), own.size());
    // The own path must be a prefix of the notifier's path. Own [7] accepts [7, 3, 1] and gives id
    // 3, while [8, 3] or [] counts as a wrong path.
    if (!std::equal(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(shared), notifier.begin()) ||
        notifier.size() < own.size()) {
        ++_stats->wrongPaths;
        logging::log(2, _tag, u"_notifiedLink: notified on wrong path %s -> %s", pathText(notifier).getText(),
                     pathText(own).getText());
        return false;
    }
    // A notifier whose path equals the mux's own path names no branch.
    if (notifier.size() == own.size()) {
        ++_stats->shortPaths;
        return false;
    }
    id = notifier[own.size()];
    // An unknown id is counted and logged but still answered, so it is marked ready.
    if (!_links.getLink(id)) {
        ++_stats->notifiedUnknown;
        logging::log(2, _tag, u"_notifiedLink: notified for unknown link id %I64d", id);
    }
    return true;
}

} // namespace comm::transport::stack
