#pragma once
// The node interface shared by the configuration tree (IConfigNode over IConfig
// records) and the statistics tree (IStatsNode over IStats records): lookup by
// path, the children, copies, the node's record and the calls that add children.
// A node of one tree only ever holds children of the same tree.

#include <memory>

#include "comm/collect/ChildNodes.h"
#include "comm/collect/ICollectNode.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::collect {

template <typename NodeT, typename RecordT>
class ITreeNode : public ICollectNode
{
public:
    using Node = NodeT;
    using Record = RecordT;
    using Children = ChildNodes<NodeT>;

    // The ordered children in the order they were added.
    virtual const typename Children::Ordered& children() const = 0;
    virtual const typename Children::Attached& attachedChildren() const = 0;

    // The node at a "/"-separated path below this one, or null. Leading and trailing
    // "/" are ignored at every level, so "", "/" and "///" name this node and "/a/b/"
    // and "a//b" name a/b; an ordered child is found before an attached one.
    virtual NodeT* find(const QvString& path) = 0;

    // Same name, children cloned, the record shared. Null when memory runs out.
    virtual std::unique_ptr<NodeT> clone() const = 0;
    // Same name, children snapshotted, the record copied. Null when memory runs out.
    virtual std::unique_ptr<NodeT> snapshot() const = 0;

    virtual bool hasValue() const = 0;
    // The record, or null.
    virtual RecordT* value() const = 0;

    // Takes the node in every case. eNullPointer for null; eExists when an ordered
    // child has its name (the offered node is destroyed); else eNoError.
    virtual QvResult addChild(std::unique_ptr<NodeT> node) = 0;
    // eNullPointer for null; otherwise replaces an attached child of that name and
    // answers eNoError. Ordered children are never touched.
    virtual QvResult attachChild(std::unique_ptr<NodeT> node) = 0;
    // eNotFound without an attached child of that name; else it is destroyed.
    virtual QvResult detachChild(const QvString& name) = 0;
};

} // namespace comm::collect
