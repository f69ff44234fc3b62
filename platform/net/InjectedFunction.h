#pragma once
// A process-wide replaceable function: a stand-in's seam through which tests put
// a source of their own in place of the machine's. Reads and swaps are locked;
// the function itself is called outside the lock (it may block for seconds).

#include <mutex>
#include <utility>

namespace platform::net {

template <typename Function>
class InjectedFunction
{
public:
    // The function installed now; empty when none is.
    Function get() const
    {
        std::lock_guard guard(_lock);
        return _function;
    }

    // Installs the function (empty removes it) and returns the one before.
    Function exchange(Function function)
    {
        std::lock_guard guard(_lock);
        std::swap(_function, function);
        return function;
    }

private:
    mutable std::mutex _lock;
    Function _function;
};

} // namespace platform::net
