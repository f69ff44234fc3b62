#pragma once
// Builds the io stacks of an io factory: device, device stack, io stack and the
// protocol handlers on top.

#include <memory>

#include "comm/io/IIoAssembly.h"
#include "comm/io/crypto/ICryptoBuilder.h"
#include "comm/io/handler/IHandlerFactory.h"
#include "comm/io/stack/IoStack.h"

namespace comm::io::service {

class IIoAssembler
{
public:
    virtual ~IIoAssembler() = default;
    // A new, open io stack for the assembly with its handlers on top; the first
    // failure otherwise, with out empty.
    virtual int32 assemble(const std::shared_ptr<IIoAssembly>& assembly, std::shared_ptr<stack::IoStack>& out) = 0;
    // 2002 for none; else appended (its handlers go above those of earlier factories).
    virtual int32 addHandlerFactory(std::shared_ptr<handler::IHandlerFactory> factory) = 0;
    // 2002 for none; 2009 when one is set already.
    virtual int32 setCryptoBuilder(std::shared_ptr<crypto::ICryptoBuilder> builder) = 0;
};

} // namespace comm::io::service
