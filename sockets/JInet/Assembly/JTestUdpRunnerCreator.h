/*
 * Declares the concrete creator, default-constructed and non-copyable, overriding only the id and
 * create.
 */
#pragma once
// Service 119: makes the UDP test runners.

#include "sockets/JInet/Assembly/JTestUdpRunnerCreatorBase.h"

namespace sockets::jinet {

class JTestUdpRunnerCreator : public JTestUdpRunnerCreatorBase
{
public:
    JTestUdpRunnerCreator() = default;
    JTestUdpRunnerCreator(const JTestUdpRunnerCreator&) = delete;
    JTestUdpRunnerCreator& operator=(const JTestUdpRunnerCreator&) = delete;

    int32 getServiceId() const override;
    int32 create(std::shared_ptr<ITestUdpRunner>& runner) override;
};

} // namespace sockets::jinet
