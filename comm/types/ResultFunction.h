#pragma once
// Wraps a function without a result so that it answers a status: the function
// runs and the answer is 2000. Task actions take such functions.

#include <functional>
#include <utility>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::types {

class ResultFunction
{
public:
    ResultFunction() = default;
    explicit ResultFunction(std::function<void()> function) : _function(std::move(function)) {}

    // Runs the function (nothing when empty); always 2000.
    int32 operator()() const
    {
        if (_function) _function();
        return QvError::eNoError;
    }

private:
    std::function<void()> _function;
};

} // namespace comm::types
