#pragma once
// Allocation that answers null instead of throwing, for the tree builders whose
// contract reports a failed allocation as eNoMemory.

#include <memory>
#include <new>
#include <utility>

namespace comm::collect {

template <typename T, typename... Arguments>
std::unique_ptr<T> makeUniqueNoThrow(Arguments&&... arguments)
{
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Arguments>(arguments)...));
}

template <typename T, typename... Arguments>
std::shared_ptr<T> makeSharedNoThrow(Arguments&&... arguments)
{
    try {
        return std::make_shared<T>(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace comm::collect
