#pragma once
// What an io assembler builds a connection from (a socket assembly, for one).

namespace comm::io {

class IIoAssembly
{
public:
    virtual ~IIoAssembly() = default;
};

} // namespace comm::io
