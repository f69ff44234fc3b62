#pragma once
// How the rest of the program reaches plugins and services: by plugin name
// through the process's plugin application, and by interface type, whose
// kInterfaceId is the id asked for.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/app/CommAgent/IPlugin.h"
#include "wizard/app/CommAgent/IServicesManager.h"

// The plugin of that name from the plugin application's host: eUnexpected (2020)
// when no plugin application exists, else the host's answer with context.
QvResult getPluginByName(const QvString& name, std::shared_ptr<IPlugin>& plugin);

// The plugin's Interface: ePreconditionFailed (2021) for a null plugin; a
// failure of queryInterface with context.
template <typename Interface>
QvResult queryPluginInterface(const std::shared_ptr<IPlugin>& plugin, std::shared_ptr<Interface>& out)
{
    if (!plugin) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    std::shared_ptr<void> answered;
    const QvResult queried = plugin->queryInterface(Interface::kInterfaceId, answered);
    if (queried.failed()) return QvResult::errorReturned(queried, QV_LOCATION);
    out = std::static_pointer_cast<Interface>(answered);
    return QvResult(QvError::eNoError);
}

// The IServicesManager of the "ServicesManager" plugin; failures with context.
QvResult getServicesManager(std::shared_ptr<IServicesManager>& manager);

// Registers the service under Interface's id.
template <typename Interface>
QvResult addService(IServicesManager& manager, const std::shared_ptr<Interface>& service)
{
    return manager.addService(Interface::kInterfaceId, service);
}

// The service registered under Interface's id: eNullPointer (2002) when it is
// registered but its owners let it go; the lookup's failures with context.
template <typename Interface>
QvResult getService(std::shared_ptr<Interface>& out)
{
    std::shared_ptr<IServicesManager> manager;
    QvResult result = getServicesManager(manager);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    std::shared_ptr<void> service;
    result = manager->getService(Interface::kInterfaceId, service);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    if (!service) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    out = std::static_pointer_cast<Interface>(service);
    return QvResult(QvError::eNoError);
}
