#pragma once
// The UDP test runner creator (service 119). The instance hands it the configuration
// when it is installed; the host then asks it for runners.

#include <memory>

#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class ITestUdpRunner;
class JInetConfig;

class JTestUdpRunnerCreatorBase : public IJInetService
{
public:
    void setConfig(const std::shared_ptr<JInetConfig>& config) { _config = config; }

    // A new runner: eNoError, or the failure with the pointer left empty.
    virtual int32 create(std::shared_ptr<ITestUdpRunner>& runner) = 0;

protected:
    const std::shared_ptr<JInetConfig>& _getConfig() const { return _config; }

private:
    std::shared_ptr<JInetConfig> _config;
};

} // namespace sockets::jinet
