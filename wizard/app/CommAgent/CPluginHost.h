#pragma once
// The registered plugin factories of the plugin application, one entry each,
// and the plugins they made, held weakly: a plugin is made on the first request
// and made again after it was destroyed. The host hears of the deletion of the
// plugins whose factory notifies it through a sink that outlives neither the
// host nor its last plugin (a plugin that outlives the host reports to no one).

#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/app/CommAgent/IPlugin.h"
#include "wizard/app/CommAgent/IPluginFactory.h"
#include "wizard/app/CommAgent/IPluginHostListener.h"
#include "wizard/app/CommAgent/ListenersManager.h"

class CPluginApplication;

class CPluginHost
{
public:
    explicit CPluginHost(CPluginApplication& application);
    virtual ~CPluginHost();
    CPluginHost(const CPluginHost&) = delete;
    CPluginHost& operator=(const CPluginHost&) = delete;

    // The plugin of the factory with exactly this name, made when none lives:
    // eNoError; eNotFound (2008) for an unknown name; eBadStatus (2019) when the
    // factory holds an application reference and the process is quitting (nothing
    // is made); the factory's failure (the reference taken for it given back).
    // A new plugin is announced to the host listeners (pluginCreated).
    virtual QvResult getPlugin(const QvString& name, std::shared_ptr<IPlugin>& plugin);
    // Hands the three switches to the installed log forwarder; eNoError also
    // without one.
    virtual QvResult setForwardingFlags(bool debug, bool stat, bool statDb);
    // Calls IPluginNotification::notify (text, value) of every living plugin
    // that answers it, ignoring the answers: eNoError; ePreconditionFailed (2021)
    // for a null text.
    virtual QvResult notifyPlugins(const QvChar* text, int32 value);

    // eNoError; ePreconditionFailed (2021) for null; eExists (2009) when a
    // factory of the same name is registered.
    QvResult addPlugin(const std::shared_ptr<IPluginFactory>& factory);

    // The host listeners (pluginCreated, pluginDeleted): as ListenersManager.
    QvResult addListener(const std::shared_ptr<IPluginHostListener>& listener);
    QvResult removeListener(const std::shared_ptr<IPluginHostListener>& listener);

private:
    class DeletionSink;

    struct Entry
    {
        std::weak_ptr<IPlugin> plugin;
        std::shared_ptr<IPluginFactory> factory;
        QvString name;
    };

    void _onPluginDeleted(IPluginFactory& factory);
    void _releaseAppRef(IPluginFactory& factory);
    ListenersManager<IPluginHostListener>& _getListenersManager();
    void _notifyListeners(const QvString& name, bool created);

    std::vector<Entry> _entries;   // guarded by _mutex
    QvMutex _mutex;
    std::unique_ptr<ListenersManager<IPluginHostListener>> _listenersManager;   // made under the mutex below
    QvMutex _mutexGetListenersManager;
    CPluginApplication& _application;
    std::shared_ptr<DeletionSink> _deletionSink;
};
