#pragma once
// A socket assembly by value: a copy of another assembly, or made from its
// parts. Copies of the server addresses are deep.

#include "comm/io/socket/ISocketAssembly.h"

namespace comm::io::socket {

class SocketAssembly : public ISocketAssembly
{
public:
    SocketAssembly(net::IoSystem ioSystem, config::ServerAddresses addresses, QvString name, int32 ioDeviceType,
                   bool secure);
    explicit SocketAssembly(const ISocketAssembly& other);

    int32 assemblyType() const override { return 0; }
    int32 ioDeviceType() const override { return _ioDeviceType; }
    std::shared_ptr<stack::IoStack> owner() const override { return nullptr; }
    net::IoSystem ioSystem() const override { return _ioSystem; }
    const config::ServerAddresses& serverAddresses() const override { return _addresses; }
    const QvString& name() const override { return _name; }
    bool isSecure() const override { return _secure; }
    void setSecure(bool secure) { _secure = secure; }

private:
    net::IoSystem _ioSystem;
    config::ServerAddresses _addresses;
    QvString _name;
    int32 _ioDeviceType;
    bool _secure;
};

} // namespace comm::io::socket
