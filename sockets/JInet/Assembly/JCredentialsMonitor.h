#pragma once
// Service 403: watches the product's registry key through the registry monitor
// coordinator (service 400) and makes the credentials store reload on every change.

#include <memory>

#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IRegMonitor;
class IRegMonitorCoordinator;
class IUserCredentialsStore;
class JInetConfig;

class JCredentialsMonitor : public IJInetService
{
public:
    // The name of its registry monitor.
    static constexpr const char16_t* kMonitorName = u"CredMonitor";

    JCredentialsMonitor(std::shared_ptr<IRegMonitorCoordinator> coordinator, std::shared_ptr<JInetConfig> config);
    // Takes its monitor back from the coordinator.
    ~JCredentialsMonitor() override;
    JCredentialsMonitor(const JCredentialsMonitor&) = delete;
    JCredentialsMonitor& operator=(const JCredentialsMonitor&) = delete;

    int32 getServiceId() const override;

    // Opens the product's key for change notification (under HKEY_CURRENT_USER when the
    // product's registry root is not 0, else under HKEY_LOCAL_MACHINE) and hands a monitor
    // named "CredMonitor" over it to the coordinator. When the key cannot be opened,
    // nothing is watched (logged at level 2). Only the first call does anything.
    void start(const std::shared_ptr<IUserCredentialsStore>& store);

private:
    std::shared_ptr<IRegMonitorCoordinator> _coordinator;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<IRegMonitor> _monitor;
};

} // namespace sockets::jinet
