#pragma once
// The UDP test runner that the host drives (made by service 119).

namespace sockets::jinet {

class ITestUdpRunner
{
public:
    virtual ~ITestUdpRunner() = default;
};

} // namespace sockets::jinet
