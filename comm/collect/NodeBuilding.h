#pragma once
// The functions that grow a tree: a grouping node, a node bound to a component's
// record, a group filled by a schema holder, and a whole tree built and checked
// from a holder. Successes answer eNoError, failed allocations eNoMemory; the
// other answers are those of addChild. The typed forms live with each tree
// (comm/config/ConfigTree.h, comm/stats/StatsTree.h).
//
// A schema holder keeps the shared pointers of its records and provides:
//   QvResult bind(NodeT& node)        binds its parts below node in a fixed order,
//                                     stopping at the first failure;
//   bool isComplete() const           every pointer of the holder is set;
//   void keepTree(std::unique_ptr<NodeT> root)   takes the finished tree;
//   void dropTree()                   forgets node pointers into a tree that is
//                                     about to be destroyed.

#include <memory>

#include "comm/collect/NoThrowMake.h"
#include "comm/collect/ValueNode.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::collect {

// A grouping node (NilT record type, no record) named name below parent; out gets
// the new node on success.
template <typename NodeT, typename NilT>
QvResult addNode(NodeT& parent, const QvString& name, NodeT** out = nullptr)
{
    auto node = makeUniqueNoThrow<ValueNode<NodeT, NilT>>(name, nullptr);
    if (!node) return QvResult(QvError::eNoMemory);
    NodeT* added = node.get();
    const QvResult result = parent.addChild(std::move(node));
    if (result.failed()) return result;
    if (out != nullptr) *out = added;
    return QvResult(QvError::eNoError);
}

// A node sharing the component's record; an empty handle first gets a record with
// the type's defaults.
template <typename NodeT, typename T>
QvResult bindNode(NodeT& parent, const QvString& name, std::shared_ptr<T>& handle)
{
    if (!handle) {
        handle = makeSharedNoThrow<T>();
        if (!handle) return QvResult(QvError::eNoMemory);
    }
    auto node = makeUniqueNoThrow<ValueNode<NodeT, T>>(name, handle);
    if (!node) return QvResult(QvError::eNoMemory);
    const QvResult result = parent.addChild(std::move(node));
    return result.failed() ? result : QvResult(QvError::eNoError);
}

// A grouping node, then the holder's binding step below it.
template <typename NodeT, typename NilT, typename HolderT>
QvResult bindGroup(NodeT& parent, const QvString& name, HolderT& holder)
{
    NodeT* group = nullptr;
    const QvResult added = addNode<NodeT, NilT>(parent, name, &group);
    if (added.failed()) return added;
    const QvResult bound = holder.bind(*group);
    return bound.failed() ? bound : QvResult(QvError::eNoError);
}

// Runs binding steps (callables answering QvResult) in order and answers the
// first failure, or eNoError when all succeeded.
template <typename... Steps>
QvResult bindInOrder(Steps&&... steps)
{
    QvResult result(QvError::eNoError);
    ((result = result.failed() ? result : steps()), ...);
    return result;
}

// A root grouping node with the holder's parts bound below it. On success the
// holder keeps the root; an incomplete holder gives eVerifyFailed; on any failure
// the root, with everything bound so far, is destroyed.
template <typename NodeT, typename NilT, typename HolderT>
QvResult buildTree(HolderT& holder, const QvString& rootName)
{
    auto root = makeUniqueNoThrow<ValueNode<NodeT, NilT>>(rootName, nullptr);
    if (!root) return QvResult(QvError::eNoMemory);
    QvResult result = holder.bind(*root);
    if (result.succeeded() && !holder.isComplete()) result = QvResult(QvError::eVerifyFailed);
    if (result.failed()) {
        holder.dropTree();
        return result;
    }
    holder.keepTree(std::move(root));
    return QvResult(QvError::eNoError);
}

} // namespace comm::collect
