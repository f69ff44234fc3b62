#pragma once
// The custom CDA runner creators (services 116-118). The instance hands each one the
// configuration and the authentication provider when it is installed; the host then asks
// it for runners.

#include <memory>

#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class ICustomCdaRunner;
class JAuthProvider;
class JInetConfig;

class JCustomCdaRunnerCreatorBase : public IJInetService
{
public:
    void setConfig(const std::shared_ptr<JInetConfig>& config) { _config = config; }
    void setAuthProvider(const std::shared_ptr<JAuthProvider>& authProvider) { _authProvider = authProvider; }

    // A new runner: eNoError, or the failure with the pointer left empty.
    virtual int32 create(std::shared_ptr<ICustomCdaRunner>& runner) = 0;

protected:
    const std::shared_ptr<JInetConfig>& _getConfig() const { return _config; }
    const std::shared_ptr<JAuthProvider>& _getAuthProvider() const { return _authProvider; }

private:
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<JAuthProvider> _authProvider;
};

} // namespace sockets::jinet
