#pragma once
// The "ServicesManager" plugin: the registry of services by interface id, held
// weakly (their owners keep them alive). It answers only the IServicesManager id.

#include <map>
#include <memory>

#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/app/CommAgent/IPlugin.h"
#include "wizard/app/CommAgent/IServicesManager.h"

class CPluginFactory;

class CServicesManagerPlugin final : public IPlugin, public IServicesManager
{
public:
    static constexpr const QvChar* kPluginName = u"ServicesManager";

    // The factory "ServicesManager", flags 0: it keeps the manager until
    // releaseInstance.
    static std::shared_ptr<CPluginFactory> makeFactory();

    CServicesManagerPlugin();

    bool isProxy() const override { return IPlugin::isProxy(); }
    QvResult check() const override { return IPlugin::check(); }

    // IServicesManager::kInterfaceId gives the manager; any other id eInvalidType (2026).
    QvResult queryInterface(const InterfaceId& id, std::shared_ptr<void>& out) override;
    QvResult addService(const InterfaceId& id, const std::shared_ptr<void>& service) override;
    QvResult getService(const InterfaceId& id, std::shared_ptr<void>& service) override;

private:
    QvMutex _servicesMutex;
    std::map<InterfaceId, std::weak_ptr<void>> _services;   // guarded by _servicesMutex
};
