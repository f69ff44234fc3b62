#pragma once
// The application runner over the plugin application: run logs the start
// banner, registers the plugins, installs the global exception handler, lets the
// subclass make its services (init), applies the command line's "LogLevel",
// starts the initial plugin and waits until it reports ePS_Stopped; then it
// shuts logging and the plugins down. One exists per process, reachable through
// getInstance from construction to destruction.

#include <memory>

#include "runtime/Shared/Debugging/QvExceptionCodes.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "wizard/app/CommAgent/IPluginControl.h"
#include "wizard/app/CommAgent/IPluginStatusListener.h"

class CCommAgentApp : public IPluginStatusListener
{
public:
    explicit CCommAgentApp(const QvString& initialPluginName);
    ~CCommAgentApp() override;
    CCommAgentApp(const CCommAgentApp&) = delete;
    CCommAgentApp& operator=(const CCommAgentApp&) = delete;

    // The registered application runner, or null.
    static CCommAgentApp* getInstance();

    // ePS_Stopped ends the wait of run; the other states are ignored. eNoError.
    QvResult statusChangeEvent(PluginStatus status) override;
    // Makes the application's services (the subclass's part of run).
    virtual QvResult init() = 0;
    // eNoError.
    virtual QvResult preInit();
    // eNoError.
    virtual QvResult postRun();
    // Asks a running initial plugin to stop; the answer is ignored.
    virtual void stopInitialPlugin();

    // The whole run (see above). Answers R: a failure of preInit, startPlugins,
    // init or the wait; else the result the initial plugin stopped with; else
    // eNoError. The plugins are stopped in every case. eUnexpected (2020)
    // without a plugin application.
    QvResult run();
    // Hands "LogLevel" ("off", "terse", "normal", "full" in any letter case: 0
    // to 3) to the remote logging service: the "RemoteLogging" plugin's, else the
    // one registered with the services manager. Neither is normal (logged at
    // level 1); an unknown value is logged as a warning. eNoError, or a failure
    // of the lookups with context.
    QvResult initRemoteLoggingFromCommandLine();

    // The process's unhandled-exception filter while run waits: puts back a
    // terminal the user interface left in raw mode, logs "Inside
    // globalExceptionHandler", runs the runtime's crash handler, shuts the
    // logging service down with 0 and answers the crash handler's answer. Entered
    // again on the same thread it answers 1 at once.
    static int32 globalExceptionHandler(QvExceptionPointers* pointers);

private:
    // Starts the initial plugin and waits for its ePS_Stopped; stopResult = the
    // result it stopped with.
    QvResult _runUntilInitialPluginStops(QvResult& stopResult);
    void _dropInitialPlugin();
    // Looks the ILoggingService up and shuts it down; a failure is logged at level 3.
    static void _shutdownLogging(int32 argument);

    const QvString _initialPluginName;
    QvCriticalSection _initialPluginLock;
    std::shared_ptr<IPluginControl> _initialPlugin;   // guarded by _initialPluginLock
    QvEvent _evInitialPluginStopped;
    // This runner as a listener, without ownership.
    const std::shared_ptr<IPluginStatusListener> _selfAsListener;
};
