#pragma once
// One library instance: the host of the services that the parts of the socket library
// share (configuration, storage, authentication, connection-record store, creators, ...).
// Each service is installed once under its fixed id and then looked up by it. The
// instance takes no lock: services are installed while the host sets it up and only
// read afterwards; the services do their own locking.

#include <map>
#include <memory>

#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Sniff/JSpecProviderBroker.h"

namespace sockets::jinet {

class IConnectionSpecStore;
class IJInetConnectionSpecSink;
class IJInetCredentialsAcquirer;
class IJInetService;
class IRegMonitorCoordinator;
class JAuthProvider;
class JConnSpecMonitorHost;
class JInetConfig;

class JInetInstance : public IJInetServiceHost
{
public:
    JInetInstance();
    // Tears down in the order the services depend on one another: the credentials
    // monitor, service 120, the broker's shutdown, the credentials store's shutdown,
    // the authentication provider, then the rest.
    ~JInetInstance() override;
    JInetInstance(const JInetInstance&) = delete;
    JInetInstance& operator=(const JInetInstance&) = delete;

    // Installs a service under its id or runs an installer (id 0). eNoError;
    // eNullPointer for an empty pointer; eExists when the id is taken; eNotFound when
    // the configuration (or, for 302, service 405) is not installed yet; eNotImplemented
    // for an id nobody accepts; eBadParameter for a service whose kind does not match
    // its id; an installer's own code. A refused service is not kept.
    int32 install(const std::shared_ptr<IJInetService>& service) override;
    std::shared_ptr<IJInetService> getService(int32 serviceId) const override;

    // Typed views for the entry points; empty until installed.
    std::shared_ptr<JInetConfig> getConfig() const { return _config; }
    std::shared_ptr<IConnectionSpecStore> getSpecStore() const { return _specStore; }
    JSpecProviderBroker& getBroker() { return _broker; }

private:
    int32 _installMember(int32 serviceId, const std::shared_ptr<IJInetService>& service);
    int32 _installIntoConfig(int32 serviceId, const std::shared_ptr<IJInetService>& service);
    int32 _installIntoMap(int32 serviceId, const std::shared_ptr<IJInetService>& service);
    // Hands the credentials store a prompt adapter over service 300 once both 300 and 402 are there.
    void _connectCredentialsPrompt();
    std::shared_ptr<IJInetService> _getMember(int32 serviceId) const;
    std::shared_ptr<IJInetService> _getConfigService(int32 serviceId) const;

    JSpecProviderBroker _broker;
    std::shared_ptr<IJInetService> _hostService;                 // 120
    std::shared_ptr<JInetConfig> _config;                        // 401
    std::shared_ptr<JAuthProvider> _authProvider;                // 402
    std::shared_ptr<IConnectionSpecStore> _specStore;            // 404
    std::shared_ptr<IJInetCredentialsAcquirer> _credentialsPrompt; // 300
    std::shared_ptr<IRegMonitorCoordinator> _regMonitorCoordinator; // 400
    std::shared_ptr<IJInetService> _credentialsMonitor;          // 403
    std::shared_ptr<IJInetConnectionSpecSink> _specSink;         // 302
    std::shared_ptr<JConnSpecMonitorHost> _specMonitorHost;      // 405
    std::map<int32, std::shared_ptr<IJInetService>> _services;   // 108-119
};

} // namespace sockets::jinet
