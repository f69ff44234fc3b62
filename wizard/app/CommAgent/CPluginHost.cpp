/*
 * Implements the plugin host. Entries pair each factory with its name and a weak pointer to its
 * living plugin, all under _mutex. getPlugin returns the living plugin or makes one through the
 * factory, first taking an application reference when the factory asks for one. Deletions come
 * back through DeletionSink, which the host gives every factory and detaches in its destructor.
 * Host listeners live in a manager made on the first addListener or removeListener; within this
 * file, _mutex is always taken before _mutexGetListenersManager, never the reverse.
 */
#include "wizard/app/CommAgent/CPluginHost.h"

#include <mutex>

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/app/CommAgent/CLoggingForward.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/IPluginNotification.h"

// Forwards deletions to the host while it is attached; the host detaches it
// before it goes, so a late deleter finds nobody instead of a destroyed host.
class CPluginHost::DeletionSink final : public IPluginDeletionSink
{
public:
    explicit DeletionSink(CPluginHost& host) : _host(&host) {}

    void detach()
    {
        // Taking the lock waits out a forwarding call on another thread, so once detach returns,
        // no other thread is inside the host through this sink.
        std::lock_guard lock(_lock);
        _host = nullptr;
    }

    void onPluginDeleted(IPluginFactory& factory) override
    {
        std::lock_guard lock(_lock);
        if (_host != nullptr) _host->_onPluginDeleted(factory);
    }

    void releaseAppRef(IPluginFactory& factory) override
    {
        std::lock_guard lock(_lock);
        if (_host != nullptr) _host->_releaseAppRef(factory);
    }

private:
    // Recursive, so the same thread may enter the sink again while a forwarding call holds the
    // lock.
    std::recursive_mutex _lock;
    CPluginHost* _host;   // guarded by _lock
};

CPluginHost::CPluginHost(CPluginApplication& application)
    : _mutex(u"CPluginHost::_mutex"),
      _mutexGetListenersManager(u"CPluginHost::_mutexGetListenersManager"),
      _application(application),
      _deletionSink(std::make_shared<DeletionSink>(*this))
{
}

CPluginHost::~CPluginHost()
{
    // A deleter that reaches the sink later finds _host null and does nothing.
    _deletionSink->detach();
}

QvResult CPluginHost::addPlugin(const std::shared_ptr<IPluginFactory>& factory)
{
    if (!factory) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    // The name is read before _mutex is taken, so the factory's getName is not called under the
    // host lock.
    QvString name;
    factory->getName(name);
    QvMutexLock lock(_mutex);
    for (const Entry& entry : _entries) {
        // Names compare exactly, and the first factory registered under a name keeps it.
        if (entry.name == name) return QvResult::errorReturned(QvError::eExists, QV_LOCATION);
    }
    // setHost takes a weak pointer, so no factory keeps the sink alive.
    factory->setHost(_deletionSink);
    _entries.push_back(Entry{{}, factory, name});
    return QvResult(QvError::eNoError);
}

QvResult CPluginHost::getPlugin(const QvString& name, std::shared_ptr<IPlugin>& plugin)
{
    QvMutexLock lock(_mutex);
    Entry* found = nullptr;
    for (Entry& entry : _entries) {
        if (entry.name == name) {
            found = &entry;
            break;
        }
    }
    if (found == nullptr) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);

    // A living plugin is returned as it is: no application reference is taken and the listeners
    // are not told again.
    if (std::shared_ptr<IPlugin> living = found->plugin.lock()) {
        plugin = std::move(living);
        return QvResult(QvError::eNoError);
    }
    const bool holdsAppRef = found->factory->holdsAppRef();
    // The reference is taken before creating so that a quitting process makes nothing; with
    // _evQuit set, addRef answers eBadStatus and create is never called.
    if (holdsAppRef) {
        const QvResult added = _application.addRef();
        if (added.failed()) return QvResult::errorReturned(added, QV_LOCATION);
    }
    std::shared_ptr<IPlugin> made;
    const QvResult created = found->factory->create(made);
    // A factory that reports success but gives null is answered with eNullPointer; in either case
    // the reference taken above is given back.
    if (created.failed() || !made) {
        if (holdsAppRef) _application.release();
        return QvResult::errorReturned(created.failed() ? created : QvResult(QvError::eNullPointer), QV_LOCATION);
    }
    found->plugin = made;
    plugin = std::move(made);
    // Told while _mutex is held; if no listener manager has been made, nothing happens.
    _notifyListeners(name, true);
    return QvResult(QvError::eNoError);
}

QvResult CPluginHost::setForwardingFlags(bool debug, bool stat, bool statDb)
{
    return CLoggingForward::setFlags(debug, stat, statDb);
}

QvResult CPluginHost::notifyPlugins(const QvChar* text, int32 value)
{
    if (text == nullptr) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    QvMutexLock lock(_mutex);
    for (const Entry& entry : _entries) {
        const std::shared_ptr<IPlugin> plugin = entry.plugin.lock();
        if (!plugin) continue;
        std::shared_ptr<void> answered;
        // Plugins that refuse the id or answer null are skipped; the answer for that id is read as
        // an IPluginNotification pointer.
        if (plugin->queryInterface(IPluginNotification::kInterfaceId, answered).failed() || !answered) continue;
        static_cast<IPluginNotification*>(answered.get())->notify(text, value);
    }
    return QvResult(QvError::eNoError);
}

QvResult CPluginHost::addListener(const std::shared_ptr<IPluginHostListener>& listener)
{
    return _getListenersManager().add(listener);
}

QvResult CPluginHost::removeListener(const std::shared_ptr<IPluginHostListener>& listener)
{
    return _getListenersManager().remove(listener);
}

ListenersManager<IPluginHostListener>& CPluginHost::_getListenersManager()
{
    QvMutexLock lock(_mutexGetListenersManager);
    // Made on first use with the application's pool, which getThreadPool may create at this point.
    if (!_listenersManager) {
        _listenersManager = std::make_unique<ListenersManager<IPluginHostListener>>(
            u"CPluginHost::_listenersManager", _application.getThreadPool());
    }
    return *_listenersManager;
}

void CPluginHost::_notifyListeners(const QvString& name, bool created)
{
    // Nobody listens before the manager exists: no pool is made just to tell no one.
    QvMutexLock lock(_mutexGetListenersManager);
    if (!_listenersManager) return;
    _listenersManager->notify([name, created](IPluginHostListener& listener) {
        return created ? listener.pluginCreated(name) : listener.pluginDeleted(name);
    });
}

void CPluginHost::_onPluginDeleted(IPluginFactory& factory)
{
    QvMutexLock lock(_mutex);
    for (Entry& entry : _entries) {
        if (entry.factory.get() != &factory) continue;
        // Runs from the deleter before the plugin is deleted, when the weak pointer has already
        // expired because the last strong reference is gone.
        _notifyListeners(entry.name, false);
        // A plugin made again meanwhile (the old one was already unreachable)
        // stays in the entry.
        if (entry.plugin.expired()) entry.plugin.reset();
        return;
    }
}

void CPluginHost::_releaseAppRef(IPluginFactory& factory)
{
    // Only kHoldsAppRef factories had a reference taken in getPlugin, so others give nothing back;
    // this runs after the plugin was deleted.
    if (factory.holdsAppRef()) _application.release();
}
