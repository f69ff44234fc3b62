/*
 * Finds plugins by name through the process's plugin application, and the services manager by
 * asking the "ServicesManager" plugin for its interface.
 */
#include "wizard/app/CommAgent/PluginLookup.h"

#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"

QvResult getPluginByName(const QvString& name, std::shared_ptr<IPlugin>& plugin)
{
    CPluginApplication* application = CPluginApplication::getInstance();
    if (application == nullptr) return QvResult::errorReturned(QvError::eUnexpected, QV_LOCATION);
    const QvResult found = application->getPluginHost().getPlugin(name, plugin);
    if (found.failed()) return QvResult::errorReturned(found, QV_LOCATION);
    return found;
}

QvResult getServicesManager(std::shared_ptr<IServicesManager>& manager)
{
    std::shared_ptr<IPlugin> plugin;
    QvResult result = getPluginByName(CServicesManagerPlugin::kPluginName, plugin);
    // The interface is queried only when the host found the plugin, and either failure gets the
    // same context below.
    if (result.succeeded()) result = queryPluginInterface(plugin, manager);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}
