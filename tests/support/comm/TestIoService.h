#pragma once
// The io-stack side of a thread's io service for tests: it files io stacks
// under the text of each of their keys and finds them again.

#include <map>
#include <memory>
#include <string>

#include "comm/io/stack/IoStack.h"
#include "comm/thread/service/IIoStackService.h"

namespace qvtest {

class TestIoService : public comm::thread::service::IIoStackService
{
public:
    int32 registerStackKeys(const std::shared_ptr<comm::io::stack::IoStack>& stack) override;
    int32 unregisterStack(const std::shared_ptr<comm::io::stack::IoStack>& stack) override;
    int32 findStack(const std::shared_ptr<comm::io::device::DeviceDescriptor>& key,
                    std::shared_ptr<comm::io::stack::IoStack>& out) override;

    // Answered instead of filing (2000: file).
    int32 registerCode = 2000;
    int32 registrations = 0;
    int32 unregistrations = 0;
    std::map<std::u16string, std::shared_ptr<comm::io::stack::IoStack>> stacks;
};

} // namespace qvtest
