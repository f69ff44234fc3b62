#pragma once
// A node of a configuration or statistics tree: a name among its siblings, owned
// children, and a walk that writes the node's record and those of the children
// it selects as "<path>::<key> = <value>" lines. The typed trees (ITreeNode)
// add lookup, copying and the record itself.

#include "comm/collect/CollectOptions.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::collect {

class WideTextBuffer;

class ICollectNode
{
public:
    virtual ~ICollectNode() = default;

    // The key among the siblings; compared exactly.
    virtual const QvString& name() const = 0;
    virtual void getName(QvString& out) const = 0;
    // True with at least one ordered or attached child.
    virtual bool hasChildren() const = 0;
    // Whether a walk in iterate mode 3 enters this node's attached children.
    virtual bool iterate() const = 0;
    // Writes the record's items under the prefix (its trailing "/" removed), then
    // walks the children the options select with the prefix "<prefix><name>/".
    // Text that does not fit the buffer is cut there; the walk has no failure.
    virtual void collect(const QvString& prefix, const CollectOptions& options, WideTextBuffer& out) const = 0;
};

} // namespace comm::collect
