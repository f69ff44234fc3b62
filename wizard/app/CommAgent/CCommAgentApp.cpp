/*
 * Runs the process's application. It logs a start banner, starts the plugins, installs the crash
 * filter and has the subclass make its services. It then forwards logging, applies the command
 * line's log level, starts the named initial plugin and blocks until that plugin reports
 * ePS_Stopped. After that it flushes and shuts logging down and stops the plugins. An atomic
 * pointer records the first runner constructed until that runner is destroyed. _initialPluginLock
 * guards the initial plugin's control between the run and stopInitialPlugin. On a crash, logging
 * work is handed to the crash reporter's thread where one is available, because the faulting
 * thread must not log or lock.
 */
#include "wizard/app/CommAgent/CCommAgentApp.h"

#include <atomic>

#include "platform/crash/ExceptionDispatcher.h"
#include "runtime/Code/QvPlatform.h"
#include "runtime/Shared/Debugging/QvCrashReporter.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "runtime/Shared/Threads/QvSyncGroup.h"
#include "wizard/app/CommAgent/CLoggingForward.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/ILoggingService.h"
#include "wizard/app/CommAgent/IRemoteLoggingService.h"
#include "wizard/app/CommAgent/PluginLookup.h"
#include "wizard/app/ui/terminal/RawTerminalMode.h"

namespace {

// Holds the first runner constructed; a later runner is logged and not registered.
constinit std::atomic<CCommAgentApp*> gApplicationRunner{nullptr};

// Read and written inside the signal handler that runs the filter.
thread_local bool tInGlobalExceptionHandler __attribute__((tls_model("initial-exec"))) = false;

// The timeout passed to the crash reporter for each piece of work handed off a faulting thread.
constexpr int64 kCrashWorkTimeoutMs = 30000;
// How long the shutdown waits for the log forwarder to hand on its pending records.
constexpr uint32 kLogFlushBeforeShutdownMs = 10000;

// The filter value that stands for "the previous filter could not be read".
QvExceptionFilter unreadableFilter()
{
    // run compares the previous filter with this value and puts back only a filter it could read.
    return reinterpret_cast<QvExceptionFilter>(static_cast<intptr_t>(-1));
}

struct LogLevelName
{
    const QvChar* name;
    int32 level;
};

// Matched exactly against the lowercased command-line value, so "Full" selects level 3.
constexpr LogLevelName kLogLevels[] = {{u"off", 0}, {u"terse", 1}, {u"normal", 2}, {u"full", 3}};

// Work for the crash reporter thread: a faulting thread must not log or lock itself.
int32 logInsideGlobalExceptionHandler(QvExceptionPointers*)
{
    QvDebug::logMessage(1, nullptr, nullptr, u"%s", u"Inside globalExceptionHandler");
    return 0;
}

void runOffTheFaultingThread(QvCrashReporter::Work work, QvExceptionPointers* pointers)
{
    int32 answer = 0;
    // When the reporter is unavailable, the work falls back to running on the faulting thread
    // itself; the reporter's answer is not used.
    if (QvCrashReporter::run(work, pointers, kCrashWorkTimeoutMs, answer) == QvCrashReporter::Outcome::unavailable) {
        work(pointers);
    }
}

} // namespace

// _selfAsListener has a deleter that does nothing, so handing it to plugins never lets them delete
// the runner.
CCommAgentApp::CCommAgentApp(const QvString& initialPluginName)
    : _initialPluginName(initialPluginName),
      _evInitialPluginStopped(u"CA _evInitialPluginStopped", 0),
      _selfAsListener(this, [](IPluginStatusListener*) {})
{
    CCommAgentApp* expected = nullptr;
    // Registers this runner only when none is registered yet; otherwise getInstance keeps
    // returning the first runner.
    if (!gApplicationRunner.compare_exchange_strong(expected, this)) {
        QvDebug::logMessage(3, nullptr, nullptr, u"%s", u"An application runner exists already");
    }
}

CCommAgentApp::~CCommAgentApp()
{
    CCommAgentApp* self = this;
    // Clears the pointer only when it still points to this runner, so destroying an unregistered
    // second runner leaves the first one reachable.
    gApplicationRunner.compare_exchange_strong(self, nullptr);
}

CCommAgentApp* CCommAgentApp::getInstance()
{
    return gApplicationRunner.load();
}

QvResult CCommAgentApp::statusChangeEvent(PluginStatus status)
{
    QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"CCommAgentApp::statusChangeEvent()");
    if (status == ePS_Stopped) _evInitialPluginStopped.set();
    return QvResult(QvError::eNoError);
}

QvResult CCommAgentApp::preInit()
{
    return QvResult(QvError::eNoError);
}

QvResult CCommAgentApp::postRun()
{
    return QvResult(QvError::eNoError);
}

void CCommAgentApp::stopInitialPlugin()
{
    QvCriticalSectionLock lock(_initialPluginLock);
    // Under the lock so the control cannot be reset by _dropInitialPlugin while stop is called on
    // it.
    if (_initialPlugin) _initialPlugin->stop(QvContainer());
}

QvResult CCommAgentApp::run()
{
    CPluginApplication* application = CPluginApplication::getInstance();
    if (application == nullptr) return QvResult::errorReturned(QvError::eUnexpected, QV_LOCATION);

    QvDebug::logMessage(1, nullptr, nullptr, u"%s", QvPlatform::getOsVersionString().getText());
    QvDebug::logMessage(1, nullptr, nullptr, u"OS Language:<%s>", QvPlatform::getLanguageString().getText());
    QvDebug::logMessage(1, nullptr, nullptr, u"%s", u"Platform 14.0 Build 2030");

    QvResult result = preInit();
    if (result.failed()) result.logWarning(u"preInit failed");
    // The start goes on only on exactly eNoError; the check does not use failed().
    if (result.getCode() != QvError::eNoError) {
        result.logError(u"Application not started");
    } else if (const QvResult started = application->startPlugins(); started.failed()) {
        started.logError(u"Plugins not started");
        result = started;
    } else {
        // Installed only once the plugins have started, and put back before the shutdown steps
        // below run.
        const QvExceptionFilter previousFilter = QvDebug::setExceptionFilter(&CCommAgentApp::globalExceptionHandler);
        result = init();
        if (result.failed()) {
            result.logError(u"Application services not made");
        } else {
            std::shared_ptr<ILoggingService> loggingService;
            const QvResult found = getService(loggingService);
            if (found.failed()) {
                found.logError(u"No logging service");
            } else if (const QvResult installed = CLoggingForward::install(loggingService); installed.failed()) {
                installed.logError(u"Log forwarding not installed");
            }

            const QvResult remote = initRemoteLoggingFromCommandLine();
            if (remote.failed()) remote.logWarning(u"Log level not applied");
            // Stays eNoError when no plugin control is left to read a stop result from.
            QvResult stopResult(QvError::eNoError);
            result = _runUntilInitialPluginStops(stopResult);
            if (result.failed()) {
                result.logError(u"Initial plugin not run");
            } else if (stopResult.failed()) {
                // A failed plugin fails the run, so the exit status does not read as success.
                result = stopResult;
            }
        }
        // The -1 marker means the earlier filter could not be read, so nothing is put back.
        if (previousFilter != unreadableFilter()) QvDebug::setExceptionFilter(previousFilter);
    }

    QvDebug::logMessage(1, nullptr, nullptr, u"Application run finished: %d (%s)", result.getCode(),
                        QvResult::getCodeName(result.getCode()));
    // Logging is shut down with 1 before the plugins stop; the crash path uses 0.
    _shutdownLogging(1);
    const QvResult stopped = application->stopPlugins();
    if (stopped.failed()) stopped.logWarning(u"Plugins not stopped");
    // A postRun failure is logged but does not change the answer.
    const QvResult after = postRun();
    if (after.failed()) after.logError(u"postRun failed");
    return result;
}

QvResult CCommAgentApp::_runUntilInitialPluginStops(QvResult& stopResult)
{
    QvSyncGroup group;
    {
        QvCriticalSectionLock lock(_initialPluginLock);
        std::shared_ptr<IPlugin> plugin;
        QvResult result = getPluginByName(_initialPluginName, plugin);
        std::shared_ptr<IPluginControl> control;
        if (result.succeeded()) result = queryPluginInterface(plugin, control);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        _initialPlugin = control;
        // The listener is added before the start, so a plugin that stops at once cannot report
        // ePS_Stopped before the runner hears it.
        result = control->addStatusListener(_selfAsListener);
        if (result.succeeded()) result = control->start(QvContainer());
        if (result.succeeded()) result = group.add(&_evInitialPluginStopped, nullptr);
        if (result.failed()) {
            // Removes the listener and stops the plugin, so a failed start leaves nothing
            // registered.
            _dropInitialPlugin();
            return QvResult::errorReturned(result, QV_LOCATION);
        }
    }

    QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"Waiting for the initial plugin to be stopped...");
    uint32 index = 0;
    // The lock is not held during the wait, so stopInitialPlugin can reach the plugin from another
    // thread.
    const QvResult waited = group.wait(QvSync::kInfinite, false, &index);
    QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"Wait finished");

    QvCriticalSectionLock lock(_initialPluginLock);
    if (waited.getCode() == QvError::eNoError) {
        QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"Initial plugin shut down notification received.");
    }
    // Read before the drop resets the control. The UI plugin stores its result before reporting
    // stopped, so the value belongs to this run.
    if (_initialPlugin) _initialPlugin->getStopResult(stopResult);
    _dropInitialPlugin();
    if (waited.failed()) return QvResult::errorReturned(waited, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

void CCommAgentApp::_dropInitialPlugin()
{
    // Both callers already hold this lock, so the same thread enters the critical section a second
    // time here.
    QvCriticalSectionLock lock(_initialPluginLock);
    if (!_initialPlugin) return;
    // The listener goes before the stop, so the status this stop causes does not reach the runner.
    _initialPlugin->removeStatusListener(_selfAsListener);
    _initialPlugin->stop(QvContainer());
    _initialPlugin.reset();
}

QvResult CCommAgentApp::initRemoteLoggingFromCommandLine()
{
    CPluginApplication* application = CPluginApplication::getInstance();
    if (application == nullptr) return QvResult::errorReturned(QvError::eUnexpected, QV_LOCATION);
    QvString value;
    application->getCommandLineValue(u"LogLevel", value);
    // Lowercased so that the match against kLogLevels ignores letter case.
    value.toLower();

    std::shared_ptr<IRemoteLoggingService> service;
    std::shared_ptr<IPlugin> plugin;
    const QvResult found = getPluginByName(u"RemoteLogging", plugin);
    // eNotFound only means the plugin is absent and leads to the services-manager lookup; any
    // other failure ends the call.
    if (found.failed() && found.getCode() != QvError::eNotFound) return QvResult::errorReturned(found, QV_LOCATION);
    if (found.succeeded()) {
        const QvResult queried = queryPluginInterface(plugin, service);
        if (queried.failed()) return QvResult::errorReturned(queried, QV_LOCATION);
    }
    if (!service) {
        QvDebug::logMessage(1, nullptr, nullptr, u"%s", u"No remote logging plugin installed.");
        std::shared_ptr<IServicesManager> manager;
        QvResult result = getServicesManager(manager);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        std::shared_ptr<void> registered;
        result = manager->getService(IRemoteLoggingService::kInterfaceId, registered);
        if (result.failed() && result.getCode() != QvError::eNotFound) {
            return QvResult::errorReturned(result, QV_LOCATION);
        }
        if (!registered) {
            QvDebug::logMessage(1, nullptr, nullptr, u"%s", u"No remote logging service added.");
            return QvResult(QvError::eNoError);
        }
        // The service registered under IRemoteLoggingService's id is taken to be one.
        service = std::static_pointer_cast<IRemoteLoggingService>(registered);
    }

    QvDebug::logMessage(0, nullptr, nullptr, u"%s setting log level '%s'",
                        u"CCommAgentApp::initRemoteLoggingFromCommandLine()", value.getText());
    // An empty value applies no level, after the service was found.
    if (value.isEmpty() == QvStatus::eYes) return QvResult(QvError::eNoError);
    for (const LogLevelName& level : kLogLevels) {
        if (value == level.name) {
            const QvResult set = service->setLogLevel(level.level);
            // A refused level is only warned about, and the call still answers eNoError.
            if (set.failed()) set.logWarning(u"Log level not set");
            return QvResult(QvError::eNoError);
        }
    }
    // Example: "LogLevel=Verbose" lowercases to "verbose", matches no name and is logged at level
    // 2 while the call answers eNoError.
    QvDebug::logMessage(2, nullptr, nullptr, u"Unknown log level passed at the command line: %s", value.getText());
    return QvResult(QvError::eNoError);
}

void CCommAgentApp::_shutdownLogging(int32 argument)
{
    std::shared_ptr<ILoggingService> service;
    const QvResult found = getService(service);
    if (found.failed()) {
        found.logError(u"Logging not shut down");
        return;
    }
    // The forwarder hands records on from its own thread: what was logged up to
    // here, the run's last lines among them, reaches the service before it ends.
    if (const QvResult flushed = CLoggingForward::flush(kLogFlushBeforeShutdownMs); flushed.failed())
        flushed.logWarning(u"Log forwarder not flushed");
    // The service's answer to shutdown is not checked.
    service->shutdown(argument);
}

int32 CCommAgentApp::globalExceptionHandler(QvExceptionPointers* pointers)
{
    // A fault raised inside the handler on the same thread answers 1 at once instead of entering
    // the handler again.
    if (tInGlobalExceptionHandler) return 1;
    tInGlobalExceptionHandler = true;
    // A terminal left in raw mode on the alternate screen would hide the crash
    // report and keep the user's shell unusable.
    ui::terminal::restoreTerminalAfterCrash();
    runOffTheFaultingThread(&logInsideGlobalExceptionHandler, pointers);
    // The runtime's crash handler runs on the faulting thread, and its answer is what the filter
    // returns.
    const int32 answer = QvDebugExceptionHandler(pointers);
    runOffTheFaultingThread(
        [](QvExceptionPointers*) -> int32 {
            // Shuts logging down with 0, where a normal run uses 1.
            _shutdownLogging(0);
            return 0;
        },
        pointers);
    return answer;
}
