#pragma once
// The identity of a stack in its tree: the stack that contains it (events it
// raises outwards go there), the link ids from the root down to it, and its
// session and index within the session. An empty identity (no owner, empty path,
// zeros) detaches a stack. The owner is held weakly: a container owns its inner
// stacks, never the reverse.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::stack {

class IStack;

struct StackId
{
    std::weak_ptr<IStack> owner;
    std::vector<int64> path;
    int64 session = 0;
    int32 index = 0;

    // A copy owned by `newOwner`, the path extended by linkId.
    StackId derived(const std::weak_ptr<IStack>& newOwner, int64 linkId) const
    {
        StackId child = derived(newOwner);
        child.path.push_back(linkId);
        return child;
    }
    // A copy owned by `newOwner` with the same path.
    StackId derived(const std::weak_ptr<IStack>& newOwner) const
    {
        StackId child = *this;
        child.owner = newOwner;
        return child;
    }
};

} // namespace comm::stack
