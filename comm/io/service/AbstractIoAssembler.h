#pragma once
// The part every io assembler shares: a socket assembly becomes a device stack
// (the one step each assembler does its own way), an open io stack over it, and
// the handlers on top: a crypto handler first when the assembly is secure and a
// crypto builder is set, then one handler from each factory in registration
// order. Used on the thread of the io service that owns it.

#include <memory>
#include <vector>

#include "comm/io/service/IIoAssembler.h"
#include "comm/io/socket/ISocketAssembly.h"
#include "comm/io/stack/DeviceStack.h"
#include "comm/io/stats/DeviceStatsProvider.h"

namespace comm::io::service {

class AbstractIoAssembler : public IIoAssembler
{
public:
    // Every read of a device takes up to this many bytes; each of its two
    // buffers keeps at most kBufferLimit.
    static constexpr uint32 kReadSize = 8192;
    static constexpr uint32 kBufferLimit = 33792;

    // 2002 without an assembly, 2005 for one that is not a socket assembly; the
    // io stack the assembly carries (its owner) or a new one from
    // createSocketStack, then addHandlers. On a failure a stack made here is
    // closed with it and out stays empty.
    int32 assemble(const std::shared_ptr<IIoAssembly>& assembly, std::shared_ptr<stack::IoStack>& out) override;
    int32 addHandlerFactory(std::shared_ptr<handler::IHandlerFactory> factory) override;
    int32 setCryptoBuilder(std::shared_ptr<crypto::ICryptoBuilder> builder) override;

    // A new device stack, open, over a new device for the assembly.
    virtual int32 createDeviceStack(const socket::ISocketAssembly& assembly,
                                    std::shared_ptr<stack::DeviceStack>& out) = 0;

    // checkAssembly's failure; else a device stack for a copy of the assembly
    // (with a crypto builder set the copy is not secure: the crypto handler
    // secures the connection, not the socket library) and an open io stack over it.
    int32 createSocketStack(const socket::ISocketAssembly& assembly, std::shared_ptr<stack::IoStack>& out);
    // addCryptoHandler when a crypto builder is set, then the factories' handlers;
    // the first failure ends the call.
    int32 addHandlers(const socket::ISocketAssembly& assembly, stack::IoStack& ioStack);
    // checkAssembly's failure; 2000 with nothing added unless the assembly is
    // secure and a crypto builder is set; else the builder's handler for
    // "<host at the index>:<first port>" with the name at the index as suffix
    // (empty without one) goes on top: the builder's or addComponent's failure,
    // else 2000.
    int32 addCryptoHandler(const socket::ISocketAssembly& assembly, stack::IoStack& ioStack);

    // An io stack over the device stack, opened (which files it with the thread's
    // io service): 2004 when it cannot be made, else the open's answer.
    static int32 createIoStack(std::shared_ptr<stack::DeviceStack> deviceStack, std::shared_ptr<stack::IoStack>& out);
    // A buffered device over the device with the statistics, opened, and an open
    // device stack over that: 2004 when an object cannot be made, else the first
    // failure (the buffered device is closed again).
    static int32 buildDeviceStack(device::DevicePtr device, std::shared_ptr<stats::DeviceStatsProvider> statistics,
                                  std::shared_ptr<stack::DeviceStack>& out);
    // Opens a new device (2004 for none; its open failure, the device closed
    // again), then buildDeviceStack over it.
    static int32 openDeviceStack(device::DevicePtr device, std::shared_ptr<stats::DeviceStatsProvider> statistics,
                                 std::shared_ptr<stack::DeviceStack>& out);

protected:
    const std::shared_ptr<crypto::ICryptoBuilder>& cryptoBuilder() const { return _cryptoBuilder; }

private:
    std::vector<std::shared_ptr<handler::IHandlerFactory>> _handlerFactories;
    std::shared_ptr<crypto::ICryptoBuilder> _cryptoBuilder;
};

} // namespace comm::io::service
