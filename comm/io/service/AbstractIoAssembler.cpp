/*
 * Turns an io assembly into an open io stack. assemble reuses the stack the assembly's owner
 * holds, or builds one through createSocketStack: checkAssembly, the subclass's createDeviceStack,
 * then createIoStack. addHandlers then puts the crypto handler and each factory's handler on top.
 * The static helpers wrap a device in a buffered device and a device stack for subclasses. When a
 * step fails, what was opened earlier in the same call is closed again.
 */
#include "comm/io/service/AbstractIoAssembler.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/device/BufferedDevice.h"
#include "comm/io/socket/Endpoint.h"
#include "comm/io/socket/SocketAssembly.h"
#include "comm/stack/AbstractStack.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::service {

int32 AbstractIoAssembler::assemble(const std::shared_ptr<IIoAssembly>& assembly, std::shared_ptr<stack::IoStack>& out)
{
    // Clearing out first means every early return leaves it empty.
    out.reset();
    if (!assembly)
        return QvError::eNullPointer;
    // Only socket assemblies can be built; any other kind of io assembly is a bad parameter.
    const auto socketAssembly = std::dynamic_pointer_cast<socket::ISocketAssembly>(assembly);
    if (!socketAssembly)
        return QvError::eBadParameter;
    std::shared_ptr<stack::IoStack> ioStack = socketAssembly->owner();
    // madeHere records that this call owns the stack. A handler failure then closes only a stack
    // built here, never one the assembly already carried.
    const bool madeHere = !ioStack;
    if (madeHere)
    {
        const int32 code = createSocketStack(*socketAssembly, ioStack);
        if (qvFailed(code))
            return code;
    }
    const int32 code = addHandlers(*socketAssembly, *ioStack);
    if (qvFailed(code))
    {
        if (madeHere)
            ioStack->closeWith(code);
        return code;
    }
    out = std::move(ioStack);
    return QvError::eNoError;
}

int32 AbstractIoAssembler::addHandlerFactory(std::shared_ptr<handler::IHandlerFactory> factory)
{
    if (!factory)
        return QvError::eNullPointer;
    // Factories are kept in registration order, and duplicates are allowed; addHandlers calls each
    // one once in that order.
    _handlerFactories.push_back(std::move(factory));
    return QvError::eNoError;
}

int32 AbstractIoAssembler::setCryptoBuilder(std::shared_ptr<crypto::ICryptoBuilder> builder)
{
    if (!builder)
        return QvError::eNullPointer;
    // The first builder stays in place; a later one is refused, not swapped in.
    if (_cryptoBuilder)
        return QvError::eExists;
    _cryptoBuilder = std::move(builder);
    return QvError::eNoError;
}

int32 AbstractIoAssembler::createSocketStack(const socket::ISocketAssembly& assembly,
                                             std::shared_ptr<stack::IoStack>& out)
{
    out.reset();
    int32 code = socket::checkAssembly(assembly);
    if (qvFailed(code))
        return code;
    // The copy is changed rather than the caller's assembly. addHandlers still reads the
    // original's secure flag to decide whether to add the crypto handler.
    socket::SocketAssembly copy(assembly);
    if (_cryptoBuilder)
        copy.setSecure(false);
    std::shared_ptr<stack::DeviceStack> deviceStack;
    code = createDeviceStack(copy, deviceStack);
    if (qvFailed(code))
        return code;
    code = createIoStack(deviceStack, out);
    // If the io stack cannot be made or opened, the device stack made here is closed and out is
    // emptied.
    if (qvFailed(code))
    {
        deviceStack->close();
        out.reset();
    }
    return code;
}

int32 AbstractIoAssembler::addHandlers(const socket::ISocketAssembly& assembly, stack::IoStack& ioStack)
{
    if (_cryptoBuilder)
    {
        const int32 code = addCryptoHandler(assembly, ioStack);
        if (qvFailed(code))
            return code;
    }
    for (const auto& factory : _handlerFactories)
    {
        std::shared_ptr<stack::IIoStackComponent> handler;
        int32 code = factory->create(handler);
        // A factory may succeed without making a handler; nothing is added and the loop goes on.
        // Handlers added before a failure stay on the stack.
        if (!qvFailed(code) && handler)
            code = ioStack.addComponent(std::move(handler));
        if (qvFailed(code))
            return code;
    }
    return QvError::eNoError;
}

int32 AbstractIoAssembler::addCryptoHandler(const socket::ISocketAssembly& assembly, stack::IoStack& ioStack)
{
    // The check runs again because a stack owned by the assembly reaches here without passing
    // createSocketStack's check.
    int32 code = socket::checkAssembly(assembly);
    if (qvFailed(code))
        return code;
    if (!assembly.isSecure() || !_cryptoBuilder)
        return QvError::eNoError;
    const config::ServerAddresses& servers = assembly.serverAddresses();
    // An index past the end of addresses or names gives an empty host or suffix instead of a
    // failure. The port is always the first one, or 0 when none are listed. For example, with two
    // addresses, one name and index 1, the host is the second address and the suffix is empty.
    const auto index = static_cast<std::size_t>(servers.indexToUse(servers.hostIndex));
    const QvString host = index < servers.addresses.size() ? servers.addresses[index] : QvString();
    const auto port = static_cast<uint16>(servers.ports.empty() ? 0 : servers.ports.front());
    const QvString suffix = index < servers.names.size() ? servers.names[index] : QvString();
    std::shared_ptr<stack::IIoStackComponent> handler;
    code = _cryptoBuilder->createHandler(socket::Endpoint(host, port).text(), suffix, handler);
    if (qvFailed(code))
        return code;
    // A builder that succeeds but returns no handler counts as a failure here, unlike a factory in
    // addHandlers.
    if (!handler)
        return QvError::eNullPointer;
    code = ioStack.addComponent(std::move(handler));
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 AbstractIoAssembler::createIoStack(std::shared_ptr<stack::DeviceStack> deviceStack,
                                         std::shared_ptr<stack::IoStack>& out)
{
    // If the open fails, out still holds the stack; createSocketStack resets it.
    int32 code = stack::IoStack::create(std::move(deviceStack), out);
    if (qvFailed(code))
        return code;
    code = out->open();
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 AbstractIoAssembler::buildDeviceStack(device::DevicePtr device,
                                            std::shared_ptr<stats::DeviceStatsProvider> statistics,
                                            std::shared_ptr<stack::DeviceStack>& out)
{
    out.reset();
    auto buffered = collect::makeSharedNoThrow<device::BufferedDevice>(std::move(device), std::move(statistics),
                                                                        kReadSize, kBufferLimit);
    // makeSharedNoThrow gives an empty pointer when the buffered device cannot be made.
    if (!buffered)
        return QvError::eNoMemory;
    int32 code = buffered->open();
    if (qvFailed(code))
    {
        // A buffered device whose open failed is closed before returning.
        buffered->close();
        return code;
    }
    code = comm::stack::createStack(out, buffered);
    if (!qvFailed(code))
        code = out->open();
    // If the device stack cannot be made or opened, out is cleared and the buffered device is
    // closed.
    if (qvFailed(code))
    {
        out.reset();
        buffered->close();
    }
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 AbstractIoAssembler::openDeviceStack(device::DevicePtr device,
                                           std::shared_ptr<stats::DeviceStatsProvider> statistics,
                                           std::shared_ptr<stack::DeviceStack>& out)
{
    out.reset();
    // A null device is reported with the same eNoMemory code that buildDeviceStack uses for a
    // failed allocation.
    if (!device)
        return QvError::eNoMemory;
    // The raw device is opened here first; buildDeviceStack then opens the buffered device over
    // it.
    const int32 code = device->open();
    if (qvFailed(code))
    {
        device->close();
        return code;
    }
    return buildDeviceStack(std::move(device), std::move(statistics), out);
}

} // namespace comm::io::service
