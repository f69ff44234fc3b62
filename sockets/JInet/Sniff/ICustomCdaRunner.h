#pragma once
// The custom connection-detection runner that the host drives (made by service 116).

namespace sockets::jinet {

class ICustomCdaRunner
{
public:
    virtual ~ICustomCdaRunner() = default;
};

} // namespace sockets::jinet
