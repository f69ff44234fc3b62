#pragma once
// What an io service builds its connections with: it assembles io stacks and
// reloads the certificates of their secure connections.

#include <memory>

#include "comm/io/IIoAssembly.h"
#include "comm/io/stack/IoStack.h"

namespace comm::io::service {

class IIoFactory
{
public:
    virtual ~IIoFactory() = default;
    virtual int32 assemble(const std::shared_ptr<IIoAssembly>& assembly, std::shared_ptr<stack::IoStack>& out) = 0;
    virtual int32 reloadCertificates() = 0;
};

} // namespace comm::io::service
