#pragma once
// What to connect a socket device to: the io system and transport, the server
// addresses with the current host index, a name, and whether the connection
// is secured.

#include <memory>

#include "comm/config/ServerAddresses.h"
#include "comm/io/IIoAssembly.h"
#include "comm/io/net/IoSystem.h"

namespace comm::io::stack {
class IoStack;
} // namespace comm::io::stack

namespace comm::io::socket {

// Io device types an assembly may ask for.
enum IoDeviceType : int32 { kDefaultDevice = 0, kAsyncDevice = 1, kUnixDevice = 2, kJInetDevice = 3 };

class ISocketAssembly : public IIoAssembly
{
public:
    // 0 for a socket assembly.
    virtual int32 assemblyType() const = 0;
    virtual int32 ioDeviceType() const = 0;
    // An io stack made already, which the assembler completes instead of making
    // one; none in a socket assembly.
    virtual std::shared_ptr<stack::IoStack> owner() const = 0;
    virtual net::IoSystem ioSystem() const = 0;
    virtual const config::ServerAddresses& serverAddresses() const = 0;
    virtual const QvString& name() const = 0;
    // Set: secured (by a crypto handler when the assembler has a crypto
    // builder, else by the socket library's SSL stage). Clear: no SSL at all.
    virtual bool isSecure() const = 0;
};

// 2005 for an assembly type other than 0; 2007 when the server addresses are
// not usable and there is no name; else 2000.
int32 checkAssembly(const ISocketAssembly& assembly);

} // namespace comm::io::socket
