/*
 * Implements CPluginFactory. create either returns the one kept plugin or, with
 * kNotifyHostOnDeletion, makes a new plugin on each call whose shared_ptr deleter reports to the
 * host. The host arrives through setHost as a weak pointer, so the factory never keeps it alive.
 * The deleter holds the factory strongly, so the factory outlives every plugin it made that way.
 */
#include "wizard/app/CommAgent/CPluginFactory.h"

namespace {

// The deleter of a plugin whose host wants to hear of its deletion.
class CDeleteNotifier
{
public:
    CDeleteNotifier(std::weak_ptr<IPluginDeletionSink> host, std::shared_ptr<IPluginFactory> factory)
        : _host(std::move(host)), _factory(std::move(factory))
    {
    }

    void operator()(IPlugin* plugin) const
    {
        // The host is locked once, so both calls reach the same sink; if the sink is gone, neither
        // call is made and the plugin is still deleted.
        const std::shared_ptr<IPluginDeletionSink> host = _host.lock();
        if (host) host->onPluginDeleted(*_factory);
        delete plugin;
        // Comes after the delete, so an application reference given back here, possibly the last,
        // never precedes the plugin's destruction.
        if (host) host->releaseAppRef(*_factory);
    }

private:
    std::weak_ptr<IPluginDeletionSink> _host;
    std::shared_ptr<IPluginFactory> _factory;
};

} // namespace

std::shared_ptr<CPluginFactory> CPluginFactory::make(const QvString& name, uint32 flags, PluginMaker maker)
{
    return std::make_shared<CPluginFactory>(name, flags, std::move(maker));
}

CPluginFactory::CPluginFactory(const QvString& name, uint32 flags, PluginMaker maker)
    : _name(name), _flags(flags), _maker(std::move(maker))
{
}

QvResult CPluginFactory::create(std::shared_ptr<IPlugin>& plugin)
{
    std::lock_guard lock(_lock);
    // Without the notify flag a kept instance is handed out again; with the flag, every call makes
    // a new plugin.
    if ((_flags & kNotifyHostOnDeletion) == 0 && _instance) {
        plugin = _instance;
        return QvResult(QvError::eNoError);
    }
    std::unique_ptr<IPlugin> made = _maker ? _maker() : nullptr;
    if (!made) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    if ((_flags & kNotifyHostOnDeletion) != 0) {
        // shared_from_this needs this factory to be owned by a shared_ptr, as make provides; _host
        // is copied as it is at this moment.
        plugin = std::shared_ptr<IPlugin>(made.release(), CDeleteNotifier(_host, shared_from_this()));
    } else {
        plugin = std::shared_ptr<IPlugin>(std::move(made));
        _instance = plugin;
    }
    return QvResult(QvError::eNoError);
}

void CPluginFactory::setHost(const std::weak_ptr<IPluginDeletionSink>& host)
{
    std::lock_guard lock(_lock);
    _host = host;
}

void CPluginFactory::getName(QvString& name) const
{
    name = _name;
}

bool CPluginFactory::holdsAppRef() const
{
    return (_flags & kHoldsAppRef) != 0;
}

QvResult CPluginFactory::releaseInstance()
{
    std::shared_ptr<IPlugin> released;
    {
        std::lock_guard lock(_lock);
        // Leaves _instance null, so the next create makes a new plugin; the old one is destroyed
        // when released leaves scope after the lock is let go, so a plugin destructor that calls
        // back into this factory does not block on _lock.
        released = std::move(_instance);
    }
    // The plugin may go here, outside the lock.
    return QvResult(QvError::eNoError);
}
