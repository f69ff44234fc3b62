#pragma once
// The statistics tree's node classes and the functions that build it (the
// contracts are those of comm/collect/NodeBuilding.h).

#include <memory>

#include "comm/collect/NodeBuilding.h"
#include "comm/stats/IStatsNode.h"

namespace comm::stats {

using AbstractStatsNode = collect::AbstractNode<IStatsNode>;
template <typename T>
using StatsNode = collect::ValueNode<IStatsNode, T>;

// A grouping node whose attached children are walked in iterate mode 3 (the
// per-device statistics hang there). Its clones and snapshots are ordinary
// grouping nodes.
class IteratingStatsNode final : public StatsNode<NilStats>
{
public:
    explicit IteratingStatsNode(const QvString& name) : StatsNode<NilStats>(name, nullptr) {}
    bool iterate() const override { return true; }
};

inline QvResult addNode(IStatsNode& parent, const QvString& name, IStatsNode** out = nullptr)
{
    return collect::addNode<IStatsNode, NilStats>(parent, name, out);
}

template <typename T>
QvResult bindNode(IStatsNode& parent, const QvString& name, std::shared_ptr<T>& handle)
{
    return collect::bindNode(parent, name, handle);
}

template <typename HolderT>
QvResult bindGroup(IStatsNode& parent, const QvString& name, HolderT& holder)
{
    return collect::bindGroup<IStatsNode, NilStats>(parent, name, holder);
}

template <typename HolderT>
QvResult buildTree(HolderT& holder, const QvString& rootName)
{
    return collect::buildTree<IStatsNode, NilStats>(holder, rootName);
}

} // namespace comm::stats
