/*
 * Validates socket assemblies and makes value copies of them.
 */
#include "comm/io/socket/SocketAssembly.h"

namespace comm::io::socket {

int32 checkAssembly(const ISocketAssembly& assembly)
{
    // Only assemblies that report type 0, as SocketAssembly does, are accepted. Server addresses
    // that are not usable pass only when the assembly has a name.
    if (assembly.assemblyType() != 0)
        return QvError::eBadParameter;
    if (!assembly.serverAddresses().isUsable() && assembly.name().getLength() == 0)
        return QvError::eNotInitialized;
    return QvError::eNoError;
}

SocketAssembly::SocketAssembly(net::IoSystem ioSystem, config::ServerAddresses addresses, QvString name,
                               int32 ioDeviceType, bool secure)
    : _ioSystem(ioSystem), _addresses(std::move(addresses)), _name(std::move(name)), _ioDeviceType(ioDeviceType),
      _secure(secure)
{
}

// Copies through the virtual getters, so any ISocketAssembly becomes a self-contained value. The
// owner is not carried over.
SocketAssembly::SocketAssembly(const ISocketAssembly& other)
    : SocketAssembly(other.ioSystem(), other.serverAddresses(), other.name(), other.ioDeviceType(), other.isSecure())
{
}

} // namespace comm::io::socket
