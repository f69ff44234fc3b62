#include "comm/io/stack/IoRegistry.h"

#include <algorithm>

namespace comm::io::stack {

void IoRegistry::listByKind(int32 kind, std::vector<StackPtr>& out) const
{
    for (const auto& [key, stack] : _stacks)
        if (key->kind() == kind)
            out.push_back(stack);
}

IoRegistry::StackPtr IoRegistry::find(const device::DescriptorPtr& key) const
{
    if (!key)
        return nullptr;
    const auto found = _stacks.find(key);
    return found == _stacks.end() ? nullptr : found->second;
}

int32 IoRegistry::add(const device::DescriptorPtr& key, const StackPtr& stack)
{
    if (!key || !stack)
        return QvError::eNullPointer;
    _stacks.insert_or_assign(key, stack);
    return QvError::eNoError;
}

int32 IoRegistry::addStack(const StackPtr& stack)
{
    if (!stack)
        return QvError::eNullPointer;
    for (const auto& key : stack->getKeys())
        if (key)
            _stacks.insert_or_assign(key, stack);
    return QvError::eNoError;
}

void IoRegistry::clear()
{
    std::vector<StackPtr> distinct;
    for (const auto& entry : _stacks)
        if (std::find(distinct.begin(), distinct.end(), entry.second) == distinct.end())
            distinct.push_back(entry.second);
    _stacks.clear();
    for (const auto& stack : distinct)
        stack->close();
}

void IoRegistry::remove(const device::DescriptorPtr& key)
{
    if (key)
        _stacks.erase(key);
}

void IoRegistry::removeStack(const StackPtr& stack)
{
    // Every entry of this very stack, not only those of its current key list: a
    // closed device has already dropped its keys, and an entry left behind would
    // keep the stack alive.
    std::erase_if(_stacks, [&stack](const auto& entry) { return entry.second == stack; });
}

} // namespace comm::io::stack
