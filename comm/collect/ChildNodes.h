#pragma once
// The children of a tree node: ordered children, walked in the order they were
// added and never replaced, and attached children, which their owner may attach,
// replace and detach at any time and which are walked in the map's order. Both
// parts own their nodes; an ordered and an attached child may share a name.

#include <memory>
#include <unordered_map>
#include <vector>

#include "comm/collect/NodeNameHash.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::collect {

template <typename NodeT>
class ChildNodes
{
public:
    using Ordered = std::vector<std::unique_ptr<NodeT>>;
    using Attached = std::unordered_map<QvString, std::unique_ptr<NodeT>, NodeNameHash>;

    static constexpr std::size_t kInitialBuckets = 8;

    ChildNodes() : _attached(kInitialBuckets), _orderedByName(kInitialBuckets) {}
    ChildNodes(const ChildNodes&) = delete;
    ChildNodes& operator=(const ChildNodes&) = delete;

    const Ordered& ordered() const { return _ordered; }
    const Attached& attached() const { return _attached; }
    bool empty() const { return _ordered.empty() && _attached.empty(); }

    NodeT* findOrdered(const QvString& name) const
    {
        const auto found = _orderedByName.find(name);
        return found == _orderedByName.end() ? nullptr : found->second;
    }

    NodeT* findAttached(const QvString& name) const
    {
        const auto found = _attached.find(name);
        return found == _attached.end() ? nullptr : found->second.get();
    }

    // Takes the node in every case: eExists (the node destroyed) when an ordered
    // child has its name, else eNoError.
    int32 add(std::unique_ptr<NodeT> node)
    {
        if (!node) return QvError::eNullPointer;
        if (findOrdered(node->name()) != nullptr) return QvError::eExists;
        _orderedByName.emplace(node->name(), node.get());
        _ordered.push_back(std::move(node));
        return QvError::eNoError;
    }

    // Replaces an attached child of the same name.
    int32 attach(std::unique_ptr<NodeT> node)
    {
        if (!node) return QvError::eNullPointer;
        _attached.erase(node->name());
        const QvString name = node->name();
        _attached.emplace(name, std::move(node));
        return QvError::eNoError;
    }

    int32 detach(const QvString& name)
    {
        return _attached.erase(name) == 0 ? QvError::eNotFound : QvError::eNoError;
    }

    // Replaces the children by copies of the other's made by copy (a node's clone
    // or snapshot); a copy that comes back null is skipped.
    template <typename CopyFunction>
    void copyFrom(const ChildNodes& other, CopyFunction copy)
    {
        if (&other == this) return;
        clear();
        for (const auto& child : other._ordered) {
            if (auto duplicate = copy(*child)) add(std::move(duplicate));
        }
        for (const auto& [name, child] : other._attached) {
            if (auto duplicate = copy(*child)) attach(std::move(duplicate));
        }
    }

    void clear()
    {
        _orderedByName.clear();
        _ordered.clear();
        _attached.clear();
    }

private:
    // Declared first so that they are destroyed after the ordered children.
    Attached _attached;
    std::unordered_map<QvString, NodeT*, NodeNameHash> _orderedByName;
    Ordered _ordered;
};

} // namespace comm::collect
