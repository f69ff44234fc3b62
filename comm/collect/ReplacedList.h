#pragma once
// A list that readers hold while it changes: it is never changed in place. An
// edit copies it, changes the copy and puts the copy in its place; a reader that
// took the list before goes on with the one it holds, without copying it.
// Not synchronised: the owner guards the handle as it guards its other state.

#include <memory>
#include <utility>
#include <vector>

namespace comm::collect {

template <typename T>
using ReplacedList = std::shared_ptr<const std::vector<T>>;

template <typename T>
ReplacedList<T> emptyReplacedList()
{
    return std::make_shared<const std::vector<T>>();
}

// Puts in list's place a copy of it changed by edit(std::vector<T>&).
template <typename T, typename Edit>
void replaceEdited(ReplacedList<T>& list, Edit&& edit)
{
    auto changed = std::make_shared<std::vector<T>>(*list);
    std::forward<Edit>(edit)(*changed);
    list = std::move(changed);
}

} // namespace comm::collect
