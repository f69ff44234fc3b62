#pragma once
// Makes the protocol stack that a crypto handler links above itself once its
// handshake is done. The io factory gives none: the io stack's own components
// sit above the handler then.

#include <memory>

#include "comm/stack/IStack.h"

namespace comm::io::crypto {

class IUpperStackFactory
{
public:
    virtual ~IUpperStackFactory() = default;
    // A new stack for one connection: 2000, or the reason none was made.
    virtual int32 createStack(uint32 word, comm::stack::StackPtr& out) = 0;
};

struct UpperStackFactory
{
    std::shared_ptr<IUpperStackFactory> factory;
    // Handed back to the factory with every request.
    uint32 word = 0;

    explicit operator bool() const { return factory != nullptr; }
};

} // namespace comm::io::crypto
