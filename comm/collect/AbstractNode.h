#pragma once
// Everything a tree node does apart from its record: name, children, lookup, the
// collect walk and the calls that add children. ValueNode adds the record.
// Nodes take no lock: a tree is built and changed by the thread that owns it.

#include <memory>
#include <utility>

#include "comm/collect/ChildNodes.h"
#include "comm/collect/CollectOptions.h"
#include "comm/collect/CollectWalk.h"

namespace comm::collect {

template <typename NodeT>
class AbstractNode : public NodeT
{
public:
    using Children = ChildNodes<NodeT>;

    AbstractNode(const AbstractNode&) = delete;
    AbstractNode& operator=(const AbstractNode&) = delete;

    const QvString& name() const override { return _name; }
    void getName(QvString& out) const override { out = _name; }
    bool hasChildren() const override { return !_children.empty(); }
    bool iterate() const override { return false; }

    const typename Children::Ordered& children() const override { return _children.ordered(); }
    const typename Children::Attached& attachedChildren() const override { return _children.attached(); }

    NodeT* find(const QvString& path) override
    {
        QvString head;
        QvString rest;
        splitNodePath(path, head, rest);
        if (head.getLength() == 0) return this;
        NodeT* child = _children.findOrdered(head);
        if (child == nullptr) child = _children.findAttached(head);
        if (child == nullptr || rest.getLength() == 0) return child;
        return child->find(rest);
    }

    void collect(const QvString& prefix, const CollectOptions& options, WideTextBuffer& out) const override
    {
        if (const auto* record = this->value()) {
            CollectItems items;
            record->collect(items, options);
            writeItems(prefix, items, out);
        }
        if (options.depth == 0) return;
        CollectOptions childOptions = options;
        --childOptions.depth;
        if (options.iterate != kAttachedOnly) {
            for (const auto& child : _children.ordered()) {
                child->collect(childPrefix(prefix, child->name()), childOptions, out);
            }
        }
        if (options.iterate == kOrderedOnly) return;
        if (options.iterate == kOrderedAndIterating && !iterate()) return;
        for (const auto& [name, child] : _children.attached()) {
            child->collect(childPrefix(prefix, name), childOptions, out);
        }
    }

    QvResult addChild(std::unique_ptr<NodeT> node) override { return QvResult(_children.add(std::move(node))); }
    QvResult attachChild(std::unique_ptr<NodeT> node) override
    {
        return QvResult(_children.attach(std::move(node)));
    }
    QvResult detachChild(const QvString& name) override { return QvResult(_children.detach(name)); }

protected:
    explicit AbstractNode(const QvString& name) : _name(name) {}

    // Declared first so that the children are destroyed before the name.
    QvString _name;
    Children _children;
};

} // namespace comm::collect
