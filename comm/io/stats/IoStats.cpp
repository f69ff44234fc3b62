/*
 * Binds the io statistics records into the tree in a fixed order and hands out the device node of
 * a transport to the per-device providers.
 */
#include "comm/io/stats/IoStats.h"

#include "comm/collect/NodeBuilding.h"
#include "comm/stats/StatsTree.h"

namespace comm::io::stats {

using collect::bindInOrder;
using comm::stats::bindGroup;
using comm::stats::bindNode;
using comm::stats::IStatsNode;

QvResult DeviceClassStats::bind(IStatsNode& node)
{
    return bindInOrder([&] { return bindNode(node, u"listening", listening); },
                       [&] { return bindNode(node, u"device", device); },
                       [&] {
                           // This lookup runs after the device record is bound, so it finds the
                           // node that binding made.
                           deviceNode = node.find(u"device");
                           return QvResult(QvError::eNoError);
                       });
}

QvResult IoStats::bind(IStatsNode& node)
{
    IStatsNode* classifier = nullptr;
    return bindInOrder([&] { return bindGroup(node, u"tcp", tcp); },
                       [&] { return bindGroup(node, u"udp", udp); },
                       [&] { return bindGroup(node, u"ipc", ipc); },
                       [&] { return comm::stats::addNode(node, u"classifier", &classifier); },
                       [&] { return bindNode(*classifier, u"ssl", crypto); },
                       [&] { return comm::stats::addNode(node, u"jinet", &jinet); },
                       [&] { return bindNode(node, u"crypto", crypto); },
                       [&] { return bindNode(node, u"http", http); });
}

bool IoStats::isComplete() const
{
    return tcp.isComplete() && udp.isComplete() && ipc.isComplete() && crypto && http && jinet != nullptr;
}

std::shared_ptr<IStatsNode> deviceNodeOf(const IoStats& stats, uint32 transport)
{
    constexpr uint32 kUdp = 1;
    IStatsNode* node = transport == kUdp ? stats.udp.deviceNode : stats.tcp.deviceNode;
    // The aliasing constructor with an empty owner gives a pointer that never deletes the node.
    return node ? std::shared_ptr<IStatsNode>(std::shared_ptr<void>(), node) : nullptr;
}

} // namespace comm::io::stats
