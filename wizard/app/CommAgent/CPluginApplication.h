#pragma once
// The process-wide container of the plugin framework: the plugin host with the
// registered factories, the count of application references that decides when
// the process is quitting, the lazily made notification pool "CPluginApplication"
// and the command line. One exists per process, reachable through getInstance
// from construction to destruction.

#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Strings/QvQueryString.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/app/CommAgent/CPluginHost.h"
#include "wizard/app/CommAgent/CommandLine.h"

class CLogFileCreator;
class QvDynamicThreadPool;

struct CPluginApplicationOptions
{
    // The raw command line, program name first (CommandLine.h).
    QvString commandLine = CommandLine::processCommandLine();
    // Makes the CLogFileCreator, which names the process in the log and moves the
    // process into the program's folder (tests in the test process leave it out).
    bool createLogFileCreator = true;
};

class CPluginApplication
{
public:
    static constexpr uint32 kPoolInitialThreads = 3;
    static constexpr uint32 kPoolMaximumThreads = 10;
    static constexpr int32 kPoolIdleSeconds = 30;

    // Makes the log-file creator (when asked), switches thread names and debug
    // lines of the log on, reads "Index" and "RunningAsService" and registers
    // itself as the process's plugin application.
    explicit CPluginApplication(CPluginApplicationOptions options = {});
    // Stops the pool if stopPlugins did not, and unregisters.
    virtual ~CPluginApplication();
    CPluginApplication(const CPluginApplication&) = delete;
    CPluginApplication& operator=(const CPluginApplication&) = delete;

    // The registered plugin application, or null.
    static CPluginApplication* getInstance();

    // eNoError and one more reference; eBadStatus (2019) "The process is already
    // shutting down" once the quit event is set.
    virtual QvResult addRef();
    // One reference less; the last one sets the quit event.
    virtual void release();
    // The command line's pairs joined as name=value by "&"; eTooLong past the bound.
    virtual QvResult getCommandLine(QvString& text);
    // The value of the name: eNoError; eNotFound (2008) when absent; a failure to
    // read the command line.
    virtual QvResult getCommandLineValue(const QvString& name, QvString& value);
    // A switch of the command line: true for "on", false for "off" (in any letter
    // case), otherwise when the name is absent or has another value.
    bool getCommandLineSwitch(const QvString& name, bool otherwise);
    // Hands the switches to the log forwarder through the host; eNoError.
    virtual QvResult setLogForwardingFlags(bool debug, bool stat, bool statDb);
    // The pool, made on the first call (3 threads, at most 10, 30 s idle).
    virtual std::shared_ptr<QvDynamicThreadPool> getThreadPool();
    virtual bool isQuitting();

    // Appends the factory for startPlugins; eNoError.
    QvResult addFactory(const std::shared_ptr<IPluginFactory>& factory);
    // Hands every factory, in order, to the host; a refusal is logged at level 3
    // and the next one tried. eNoError.
    QvResult startPlugins();
    // Uninstalls log forwarding, asks every factory to release its instance and
    // stops (joining) and drops the pool. eNoError.
    QvResult stopPlugins();
    CPluginHost& getPluginHost() { return _pluginHost; }

    bool isRunningAsService() const { return _runningAsService; }
    // "Index" (0 when absent or not a number).
    int32 getProcessIndex() const { return _processIndex; }

private:
    void _uninstallLogForwarding();

    const QvString _rawCommandLine;
    std::shared_ptr<QvDynamicThreadPool> _threadPool;   // guarded by _tpoolMutex
    std::shared_ptr<CLogFileCreator> _logFileCreator;
    QvEvent _evQuit;
    CPluginHost _pluginHost;
    QvMutex _mutexRefCount;
    int32 _refCount = 0;                                 // guarded by _mutexRefCount
    std::vector<std::shared_ptr<IPluginFactory>> _factories;
    bool _runningAsService = false;
    int32 _processIndex = 0;
    std::mutex _commandLineLock;
    QvQueryString _commandLine;                          // guarded by _commandLineLock
    QvMutex _tpoolMutex;
};
