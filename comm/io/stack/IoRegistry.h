#pragma once
// Finds the io stacks of a thread by any of their keys: the socket descriptor
// from the start, the connection descriptor once connected. Keys are hashed
// and compared through the descriptors' own hash and equality. Used on the
// thread of the io service that owns it; takes no locks.

#include <memory>
#include <unordered_map>
#include <vector>

#include "comm/io/device/DescriptorKey.h"
#include "comm/io/stack/IoStack.h"

namespace comm::io::stack {

class IoRegistry
{
public:
    using StackPtr = std::shared_ptr<IoStack>;

    // Every stack filed under a key of the kind (5: the connected stacks, 3: all
    // socket stacks), once per key.
    void listByKind(int32 kind, std::vector<StackPtr>& out) const;
    // The stack under the key; empty when none.
    StackPtr find(const device::DescriptorPtr& key) const;
    // Sets or replaces the entry; 2002 without key or stack.
    int32 add(const device::DescriptorPtr& key, const StackPtr& stack);
    // Under every key of the stack's key list; 2002 without a stack.
    int32 addStack(const StackPtr& stack);
    // Empties the registry, then closes each distinct stack once (closing
    // calls back into the registry, which is empty by then).
    void clear();
    void remove(const device::DescriptorPtr& key);
    // Removes every entry that maps to this very stack; a key since given to
    // another stack stays.
    void removeStack(const StackPtr& stack);
    std::size_t size() const { return _stacks.size(); }

private:
    std::unordered_map<device::DescriptorPtr, StackPtr, device::DescriptorKeyHash, device::DescriptorKeyEqual> _stacks;
};

} // namespace comm::io::stack
