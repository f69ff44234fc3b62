#pragma once
// How an io stack reaches the io service (thread service 5) of the calling
// thread. Each answers 2007 without one, a success as 2000 and a failure of
// the service unchanged.

#include <memory>

#include "comm/thread/service/IIoStackAssembling.h"
#include "comm/thread/service/IIoStackService.h"

namespace comm::thread::service {

// registerStackKeys.
int32 attachIoStack(const std::shared_ptr<io::stack::IoStack>& stack);
// unregisterStack.
int32 detachIoStack(const std::shared_ptr<io::stack::IoStack>& stack);
// findStack.
int32 findIoStack(const std::shared_ptr<io::device::DeviceDescriptor>& key, std::shared_ptr<io::stack::IoStack>& out);
// assemble.
int32 assembleIoStack(const std::shared_ptr<io::IIoAssembly>& assembly, std::shared_ptr<io::stack::IoStack>& out);
// reloadCertificates.
int32 reloadIoCertificates();

} // namespace comm::thread::service
