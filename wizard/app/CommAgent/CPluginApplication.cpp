/*
 * Implements the process's single registered plugin application. The constructor reads the command
 * line once, for the log-file creator, "Index" and "RunningAsService", and claims the global slot
 * that getInstance reads. addRef and release count references under _mutexRefCount; the release
 * that brings the count to zero sets _evQuit, after which addRef refuses and isQuitting answers
 * true. getThreadPool makes the pool lazily under _tpoolMutex and also records it in lastPool;
 * stopPlugins or the destructor stops it. Plugin work goes through _pluginHost: addFactory
 * collects factories, startPlugins registers them with the host, and stopPlugins releases their
 * instances.
 */
#include "wizard/app/CommAgent/CPluginApplication.h"

#include <atomic>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/app/CommAgent/CLogFileCreator.h"
#include "wizard/app/CommAgent/CLoggingForward.h"

namespace {

// Holds the first instance constructed; a later instance fails the compare-exchange in its
// constructor and stays unregistered.
constinit std::atomic<CPluginApplication*> gPluginApplication{nullptr};

// The last pool made, kept until exit: a pool must never be destroyed on one of
// its own workers, which the last owner of a shared pointer might be.
std::shared_ptr<QvDynamicThreadPool>& lastPool()
{
    static std::shared_ptr<QvDynamicThreadPool> pool;
    return pool;
}
// Guards lastPool apart from any application's _tpoolMutex, since the slot is process-wide.
std::mutex gLastPoolLock;

} // namespace

CPluginApplication::CPluginApplication(CPluginApplicationOptions options)
    : _rawCommandLine(std::move(options.commandLine)),
      _evQuit(u"CPLuginApplication::_evQuit", 1),
      _pluginHost(*this),
      _mutexRefCount(u"CPluginApplication::_mutexRefCount"),
      _tpoolMutex(u"CPLuginApplication::_tpoolMutex")
{
    QvQueryString pairs;
    const QvResult parsed = CommandLine::parse(_rawCommandLine, pairs);
    // A parse failure is only logged and construction goes on; when the pairs lack the names,
    // Index and RunningAsService keep 0 and false.
    if (parsed.failed()) parsed.logError(u"Command line not read");
    if (options.createLogFileCreator) {
        _logFileCreator = std::make_shared<CLogFileCreator>(pairs);
    }
    QvDebug::showThreadNames(true);
    QvDebug::enableDebugLevel(true);

    QvString value;
    // A missing "Index" leaves the default 0; a present but non-numeric one, such as "Index=abc",
    // is set back to 0 explicitly.
    if (pairs.getValue(u"Index", value).succeeded() && value.toInt32(_processIndex).failed()) _processIndex = 0;
    // Compared without letter case, so "yes" and "YES" both mark a service run; any other value,
    // or none, gives false.
    _runningAsService = pairs.getValue(u"RunningAsService", value).succeeded() &&
                        value.compareNoCase(u"YES").getCode() == QvStatus::eEqualTo;

    CPluginApplication* expected = nullptr;
    if (!gPluginApplication.compare_exchange_strong(expected, this)) {
        QvDebug::logMessage(3, nullptr, nullptr, u"%s", u"A plugin application exists already");
    }
}

CPluginApplication::~CPluginApplication()
{
    CPluginApplication* self = this;
    // Clears the slot only if it still points at this object, so destroying an unregistered second
    // instance leaves the first one reachable.
    gPluginApplication.compare_exchange_strong(self, nullptr);
    QvMutexLock lock(_tpoolMutex);
    // Not stopped from one of the pool's own workers, because stopping joins the workers and would
    // include the calling thread; after stopPlugins _threadPool is null and nothing is stopped
    // here.
    if (_threadPool && !_threadPool->isWorkerThread()) _threadPool->stop();
}

CPluginApplication* CPluginApplication::getInstance()
{
    return gPluginApplication.load();
}

QvResult CPluginApplication::addRef()
{
    QvMutexLock lock(_mutexRefCount);
    // Checked under the same mutex that release uses, so no reference can be added between the
    // last release and the event being set.
    if (_evQuit.isSet().getCode() == QvStatus::eYes) {
        return QvResult(QvError::eBadStatus, u"The process is already shutting down");
    }
    ++_refCount;
    return QvResult(QvError::eNoError);
}

void CPluginApplication::release()
{
    QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"CPluginApplication::release()");
    QvMutexLock lock(_mutexRefCount);
    // Example: two addRef calls and then two releases set the event on the second release; the
    // event stays set, so every later addRef is refused.
    if (--_refCount == 0) _evQuit.set();
}

QvResult CPluginApplication::getCommandLine(QvString& text)
{
    QvQueryString pairs;
    // Parses afresh on every call instead of using the cache that getCommandLineValue fills.
    const QvResult parsed = CommandLine::parse(_rawCommandLine, pairs);
    if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    text = pairs.encode(false);
    return QvResult(QvError::eNoError);
}

QvResult CPluginApplication::getCommandLineValue(const QvString& name, QvString& value)
{
    std::lock_guard lock(_commandLineLock);
    // Parsed lazily on the first lookup and cached; a command line without pairs leaves the cache
    // empty, so it is parsed again on each call.
    if (_commandLine.isEmpty() == QvStatus::eYes) {
        const QvResult parsed = CommandLine::parse(_rawCommandLine, _commandLine);
        if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    }
    return _commandLine.getValue(name, value);
}

bool CPluginApplication::getCommandLineSwitch(const QvString& name, bool otherwise)
{
    QvString text;
    if (getCommandLineValue(name, text).failed()) return otherwise;
    // Lowered first, so "ON", "On" and "on" all give true.
    text.toLower();
    if (text == u"on") return true;
    if (text == u"off") return false;
    return otherwise;
}

QvResult CPluginApplication::setLogForwardingFlags(bool debug, bool stat, bool statDb)
{
    _pluginHost.setForwardingFlags(debug, stat, statDb);
    return QvResult(QvError::eNoError);
}

std::shared_ptr<QvDynamicThreadPool> CPluginApplication::getThreadPool()
{
    QvMutexLock lock(_tpoolMutex);
    // After stopPlugins has taken the pool, the next call makes a new one.
    if (!_threadPool) {
        _threadPool = std::make_shared<QvDynamicThreadPool>(u"CPluginApplication", kPoolInitialThreads,
                                                            kPoolMaximumThreads, kPoolIdleSeconds);
        std::lock_guard keep(gLastPoolLock);
        lastPool() = _threadPool;
    }
    return _threadPool;
}

bool CPluginApplication::isQuitting()
{
    // isSet only reads a manual-reset event.
    return _evQuit.isSet().getCode() == QvStatus::eYes;
}

QvResult CPluginApplication::addFactory(const std::shared_ptr<IPluginFactory>& factory)
{
    _factories.push_back(factory);
    return QvResult(QvError::eNoError);
}

QvResult CPluginApplication::startPlugins()
{
    for (const std::shared_ptr<IPluginFactory>& factory : _factories) {
        const QvResult added = _pluginHost.addPlugin(factory);
        // A refusal, such as eExists for a duplicate name, is logged and the loop goes on, so one
        // bad factory does not keep the others out.
        if (added.failed()) added.logError(u"Plugin factory not registered");
    }
    return QvResult(QvError::eNoError);
}

QvResult CPluginApplication::stopPlugins()
{
    _uninstallLogForwarding();
    for (const std::shared_ptr<IPluginFactory>& factory : _factories) {
        // Each factory decides what releasing means; CPluginFactory only drops its kept copy, so a
        // plugin still held elsewhere lives on.
        const QvResult released = factory->releaseInstance();
        if (released.failed()) released.logWarning(u"Plugin instance not released");
    }
    std::shared_ptr<QvDynamicThreadPool> pool;
    {
        QvMutexLock lock(_tpoolMutex);
        // Moved out under the lock but stopped outside it, so a worker that calls getThreadPool
        // while stop waits for it is not blocked on _tpoolMutex.
        pool = std::move(_threadPool);
    }
    if (pool) pool->stop();
    return QvResult(QvError::eNoError);
}

void CPluginApplication::_uninstallLogForwarding()
{
    // Without a forwarder (eNotInitialized) there is nothing to do.
    CLoggingForward::uninstall();
}
