/*
 * Forwards push and pull to a weakly held stack, locking it for each call.
 */
#include "comm/stack/DynamicLink.h"

namespace comm::stack {

int32 DynamicLink::push(PacketList& packets)
{
    const std::shared_ptr<IStack> stack = _stack.lock();
    // A stack that is gone or was reset gives eNullPointer; the stack's own answer is not passed
    // back.
    if (!stack) return QvError::eNullPointer;
    stack->push(packets);
    return QvError::eNoError;
}

int32 DynamicLink::pull(PacketList& packets)
{
    const std::shared_ptr<IStack> stack = _stack.lock();
    if (!stack) return QvError::eNullPointer;
    stack->pull(packets);
    return QvError::eNoError;
}

} // namespace comm::stack
