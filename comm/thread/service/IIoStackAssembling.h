#pragma once
// The side of a thread's io service (thread service 5) that builds io stacks
// from assemblies.

#include <memory>

#include "comm/thread/service/IThreadService.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io {
class IIoAssembly;
}
namespace comm::io::stack {
class IoStack;
}

namespace comm::thread::service {

class IIoStackAssembling : public IThreadService
{
public:
    virtual int32 assemble(const std::shared_ptr<io::IIoAssembly>& assembly,
                           std::shared_ptr<io::stack::IoStack>& out) = 0;
};

} // namespace comm::thread::service
