#pragma once
// The side of a thread's io service (thread service 5) that keeps the io
// stacks running on the thread under their device keys.

#include <memory>

#include "comm/thread/service/IThreadService.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::device {
class DeviceDescriptor;
}
namespace comm::io::stack {
class IoStack;
}

namespace comm::thread::service {

class IIoStackService : public IThreadService
{
public:
    // Files the stack under every key of its key list.
    virtual int32 registerStackKeys(const std::shared_ptr<io::stack::IoStack>& stack) = 0;
    // Removes every key under which the stack is filed.
    virtual int32 unregisterStack(const std::shared_ptr<io::stack::IoStack>& stack) = 0;
    virtual int32 findStack(const std::shared_ptr<io::device::DeviceDescriptor>& key,
                            std::shared_ptr<io::stack::IoStack>& out) = 0;
};

} // namespace comm::thread::service
