/*
 * Implements the services-manager plugin: a map from interface id to service, guarded by
 * _servicesMutex. Its factory has no flags, so the factory keeps one strong instance and hands out
 * that same plugin while it is kept.
 */
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/app/CommAgent/CPluginFactory.h"

std::shared_ptr<CPluginFactory> CServicesManagerPlugin::makeFactory()
{
    return CPluginFactory::make(kPluginName, 0, [] { return std::make_unique<CServicesManagerPlugin>(); });
}

CServicesManagerPlugin::CServicesManagerPlugin() : _servicesMutex(u"CServicesManagerPlugin::_servicesMutex") {}

QvResult CServicesManagerPlugin::queryInterface(const InterfaceId& id, std::shared_ptr<void>& out)
{
    if (id != IServicesManager::kInterfaceId) return QvResult::errorReturned(QvError::eInvalidType, QV_LOCATION);
    // The aliasing shared_ptr points at the IServicesManager part but shares ownership with the
    // plugin, so holding the answer keeps the plugin alive.
    out = std::shared_ptr<void>(shared_from_this(), static_cast<IServicesManager*>(this));
    return QvResult(QvError::eNoError);
}

QvResult CServicesManagerPlugin::addService(const InterfaceId& id, const std::shared_ptr<void>& service)
{
    QvMutexLock lock(_servicesMutex);
    // try_emplace never overwrites: a second service for the same id is refused with eExists and
    // the first stays.
    if (!_services.try_emplace(id, service).second) return QvResult::errorReturned(QvError::eExists, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult CServicesManagerPlugin::getService(const InterfaceId& id, std::shared_ptr<void>& service)
{
    QvMutexLock lock(_servicesMutex);
    const auto found = _services.find(id);
    if (found == _services.end()) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    // Services are stored weakly: a service whose owners are gone is still found, and the answer
    // is eNoError with a null service.
    service = found->second.lock();
    return QvResult(QvError::eNoError);
}
