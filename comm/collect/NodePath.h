#pragma once
// Group paths below a tree node, such as "threads/conn": each part is a
// grouping node (NilT record type) attached to its parent, so that the path can
// be taken out again. Leading and trailing "/" are ignored.

#include "comm/collect/CollectWalk.h"
#include "comm/collect/NoThrowMake.h"
#include "comm/collect/ValueNode.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::collect {

// The node at path below node, the missing parts made as attached groups; out
// gets the end node (node itself for an empty path). The first addition's failure.
template <typename NodeT, typename NilT>
QvResult findOrCreatePath(NodeT& node, const QvString& path, NodeT** out)
{
    QvString head;
    QvString rest;
    splitNodePath(path, head, rest);
    if (head.getLength() == 0) {
        *out = &node;
        return QvResult(QvError::eNoError);
    }
    NodeT* child = node.find(head);
    if (child == nullptr) {
        auto group = makeUniqueNoThrow<ValueNode<NodeT, NilT>>(head, nullptr);
        if (!group) return QvResult(QvError::eNoMemory);
        child = group.get();
        const QvResult attached = node.attachChild(std::move(group));
        if (attached.failed()) return attached;
    }
    return findOrCreatePath<NodeT, NilT>(*child, rest, out);
}

// Detaches the path's end node below node and every group on the way that is
// left without children. A missing part is no error.
template <typename NodeT>
QvResult removePath(NodeT& node, const QvString& path)
{
    QvString head;
    QvString rest;
    splitNodePath(path, head, rest);
    if (head.getLength() == 0) return QvResult(QvError::eNoError);
    NodeT* child = node.find(head);
    if (child == nullptr) return QvResult(QvError::eNoError);
    if (rest.getLength() != 0) {
        const QvResult removed = removePath(*child, rest);
        if (removed.failed()) return removed;
        if (child->hasChildren()) return QvResult(QvError::eNoError);
    }
    const QvResult detached = node.detachChild(head);
    return detached.getCode() == QvError::eNotFound ? QvResult(QvError::eNoError) : detached;
}

} // namespace comm::collect
