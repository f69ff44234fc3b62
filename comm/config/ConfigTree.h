/*
 * Fixes the node interface to IConfigNode and the grouping record to NilConfig, so callers
 * building the configuration tree pass only a parent, a name and a handle or holder; each function
 * forwards to its collect counterpart unchanged.
 */
#pragma once
// The configuration tree's node classes and the functions that build it (the
// contracts are those of comm/collect/NodeBuilding.h).

#include <memory>

#include "comm/collect/NodeBuilding.h"
#include "comm/config/IConfigNode.h"

namespace comm::config {

using AbstractConfigNode = collect::AbstractNode<IConfigNode>;
template <typename T>
using ConfigNode = collect::ValueNode<IConfigNode, T>;

// The grouping node made here carries a NilConfig record, so it adds no items of its own to dumps.
inline QvResult addNode(IConfigNode& parent, const QvString& name, IConfigNode** out = nullptr)
{
    return collect::addNode<IConfigNode, NilConfig>(parent, name, out);
}

template <typename T>
QvResult bindNode(IConfigNode& parent, const QvString& name, std::shared_ptr<T>& handle)
{
    return collect::bindNode(parent, name, handle);
}

template <typename HolderT>
QvResult bindGroup(IConfigNode& parent, const QvString& name, HolderT& holder)
{
    return collect::bindGroup<IConfigNode, NilConfig>(parent, name, holder);
}

template <typename HolderT>
QvResult buildTree(HolderT& holder, const QvString& rootName)
{
    return collect::buildTree<IConfigNode, NilConfig>(holder, rootName);
}

} // namespace comm::config
