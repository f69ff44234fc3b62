// qv_wizard_entry_child: the wizard's entry sequence run with a stub application
// object and a stub "WizardUI" plugin, for the tests that need a process of its
// own (exit status, exception filter, current folder, log name). It logs every
// record to stderr (StderrLog) and ends with the exit status of the entry.
//
// QV_ENTRY_SCENARIO picks what the stubs do:
//   (unset)          the plugin reports ePS_Started, later ePS_Stopped: exit 0
//   stop-2021        the plugin stops with ePreconditionFailed
//   preinit-<code>   preInit answers the code (0, 259, 1001, 2021)
//   init-fails       init answers eCanceled (3006)
//   remote-logging   init registers a recording IRemoteLoggingService
//   runtime-fails    a runtime initialiser fails
//   crash            the plugin's thread writes to address 0 after ePS_Started
// The recording fakes and the end of main print plain lines to stderr.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/crash/ExceptionDispatcher.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Init/QvFoundationGlobals.h"
#include "runtime/Shared/Init/QvRuntimeInit.h"
#include "tests/support/StderrLogForwarder.h"
#include "tests/wizard/app/CommAgent/LoggingServiceStubs.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/CommAgent/CCommAgentApp.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CPluginControlBase.h"
#include "wizard/app/CommAgent/CPluginFactory.h"
#include "wizard/app/CommAgent/ILoggingService.h"
#include "wizard/app/CommAgent/IRemoteLoggingService.h"
#include "wizard/app/CommAgent/PluginLookup.h"
#include "wizard/app/RuntimeUsers.h"
#include "wizard/app/WizardEntry.h"

namespace {

// It is declared ahead of gInitializerRegistered, so within this file it is constructed first,
// before main and before that registration runs.
QvFoundationGlobals gFoundationGlobals;

// The environment is read on every call. An unset variable gives an empty string, which matches
// none of the named scenarios and so takes the default path.
std::string scenario()
{
    const char* value = std::getenv("QV_ENTRY_SCENARIO");
    return value == nullptr ? std::string() : std::string(value);
}

std::string toUtf8(const QvString& text)
{
    // The buffer is zero-filled, so the std::string built from it ends where the converted text
    // ends.
    char buffer[4096] = {};
    uint32 written = 0;
    text.toUTF8(buffer, sizeof buffer, &written, true);
    return buffer;
}

// Registered last, so that the runtime's own initialisers ran before it fails.
QvResult shutdownMarker()
{
    // The printed line lets the parent test see on stderr whether the runtime's shutdown pass ran.
    std::fprintf(stderr, "runtime shutdown ran\n");
    return QvResult(QvError::eNoError);
}

QvResult childInitializer()
{
    // The shutdown marker is registered before the scenario is checked, so in "runtime-fails" it
    // is already in place when the failure is returned.
    QvRuntimeInit::registerShutdown(&shutdownMarker);
    if (scenario() == "runtime-fails") return QvResult(QvError::eSomeError, u"failing on purpose");
    return QvResult(QvError::eNoError);
}

// The call runs during static initialisation, before main. Its result is stored only so that the
// call takes place.
[[maybe_unused]] const int32 gInitializerRegistered = QvRuntimeInit::registerInitializer(100000, &childInitializer);

// On x86-64, xorl zeroes eax and with it the whole of rax, so the movl stores 42 at address 0 and
// the process faults. The clobber list tells the compiler that rax and memory change.
__attribute__((noinline)) void writeToNullAddress()
{
    asm volatile("xorl %%eax, %%eax\n\t"
                 "movl $42, (%%rax)\n\t"
                 :
                 :
                 : "rax", "memory");
}

class RecordingLoggingService final : public qvtest::IgnoringLoggingService
{
public:
    // This is the only override. Printing the argument lets the parent test check which value
    // reached the logging service at shutdown.
    QvResult shutdown(int32 argument) override
    {
        std::fprintf(stderr, "logging service shutdown(%d)\n", argument);
        return QvResult(QvError::eNoError);
    }
};

class RecordingRemoteLoggingService final : public qvtest::IgnoringRemoteLoggingService
{
public:
    // This is the only override. It prints each level the entry passes to the remote logging
    // service.
    QvResult setLogLevel(int32 level) override
    {
        std::fprintf(stderr, "remote logging setLogLevel(%d)\n", level);
        return QvResult(QvError::eNoError);
    }
};

class StubUiPlugin final : public IPlugin, public CPluginControlBase
{
public:
    // A std::thread that is destroyed while still joinable calls std::terminate, so the destructor
    // joins it first.
    ~StubUiPlugin() override { _join(); }

    bool isProxy() const override { return IPlugin::isProxy(); }
    QvResult check() const override { return IPlugin::check(); }

    QvResult queryInterface(const InterfaceId& id, std::shared_ptr<void>& out) override
    {
        if (id == IPluginControl::kInterfaceId) {
            // The aliasing constructor shares ownership of the whole plugin but points at the
            // requested base. The handed-out interface therefore keeps the plugin alive.
            out = std::shared_ptr<void>(shared_from_this(), static_cast<IPluginControl*>(this));
        } else if (id == IPlugin::kInterfaceId) {
            out = std::shared_ptr<void>(shared_from_this(), static_cast<IPlugin*>(this));
        } else {
            // Any other id returns eInvalidType and leaves out unchanged.
            return QvResult(QvError::eInvalidType);
        }
        return QvResult(QvError::eNoError);
    }

    QvResult start(const QvContainer&) override
    {
        // The thread captures this. Both the destructor and stop join it, so it cannot outlive the
        // plugin.
        _thread = std::thread([this] {
            QvDebug::setThreadLogName(u"StubUI");
            setStatus(ePS_Started);
            // The pause keeps the plugin in ePS_Started for 300 ms, so in the crash scenario the
            // fault comes after that status was reported.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (scenario() == "crash") writeToNullAddress();
            QvDebug::logMessage(1, nullptr, nullptr, u"%s", u"Stub plugin stops");
            // The stop result is set before ePS_Stopped, so it is already in place when the
            // stopped status is reported.
            if (scenario() == "stop-2021") setStopResult(QvResult(QvError::ePreconditionFailed));
            setStatus(ePS_Stopped);
        });
        return QvResult(QvError::eNoError);
    }

    QvResult stop(const QvContainer&) override
    {
        // Once stop returns, the thread has finished and will report no further status.
        _join();
        return QvResult(QvError::eNoError);
    }

    QvResult canStop(bool& canStop) override
    {
        canStop = true;
        return QvResult(QvError::eNoError);
    }

private:
    void _join()
    {
        // Joining a thread from itself throws std::system_error. The id check avoids that if the
        // plugin is destroyed on its own thread.
        if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
    }

    std::thread _thread;
};

class StubApplication final : public CCommAgentApp
{
public:
    // The name matches the one the factory in main registers the plugin under.
    StubApplication() : CCommAgentApp(u"WizardUI") {}

    QvResult preInit() override
    {
        const std::string name = scenario();
        // rfind(prefix, 0) == 0 is a starts-with test. atoi reads the text after the 8-character
        // prefix, so "preinit-259" returns QvResult(259), and text that is not a number gives 0.
        if (name.rfind("preinit-", 0) == 0) return QvResult(std::atoi(name.c_str() + 8));
        return QvResult(QvError::eNoError);
    }

    QvResult init() override
    {
        QvString commandLine;
        CPluginApplication::getInstance()->getCommandLine(commandLine);
        // The command line and the current folder are logged so the parent test can read both from
        // stderr.
        QvDebug::logMessage(1, nullptr, nullptr, u"Command line: %s", commandLine.getText());
        char folder[4096] = {};
        if (getcwd(folder, sizeof folder) != nullptr) {
            QvDebug::logMessage(1, nullptr, nullptr, u"Current folder: %s", QvString(folder).getText());
        }
        // This returns before the services manager is fetched, so no service is added in this
        // scenario.
        if (scenario() == "init-fails") return QvResult(QvThreadError::eCanceled);

        std::shared_ptr<IServicesManager> manager;
        QvResult result = getServicesManager(manager);
        // Each step runs only if the one before it succeeded. The remote logging service is added
        // only in the "remote-logging" scenario.
        if (result.succeeded()) result = addService<ILoggingService>(*manager, _loggingService);
        if (result.succeeded() && scenario() == "remote-logging") {
            result = addService<IRemoteLoggingService>(*manager, _remoteLoggingService);
        }
        // Only a weak_ptr is kept, so postRun can tell whether the manager was freed without
        // keeping it alive itself.
        _servicesManager = manager;
        return result;
    }

    QvResult postRun() override
    {
        // stopPlugins released the factories' instances: the manager is gone.
        std::fprintf(stderr, "services manager released: %s\n", _servicesManager.expired() ? "yes" : "no");
        return QvResult(QvError::eNoError);
    }

private:
    std::shared_ptr<ILoggingService> _loggingService = std::make_shared<RecordingLoggingService>();
    std::shared_ptr<IRemoteLoggingService> _remoteLoggingService = std::make_shared<RecordingRemoteLoggingService>();
    std::weak_ptr<IServicesManager> _servicesManager;
};

} // namespace

int main()
{
    // A core size limit of zero keeps the crash scenario from leaving a core file.
    const rlimit noCoreFile{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFile);
    // The log object lives until main returns, so every record from the entry and its shutdown
    // reaches stderr.
    qvtest::StderrLog log;

    WizardEntryParts parts;
    // The product agent argument is ignored. The stub application needs none.
    parts.makeApplication = [](const std::shared_ptr<CKVLWizardProductAgent>&) {
        return std::make_unique<StubApplication>();
    };
    parts.reportFolder = [](CCommAgentApp&, QvString& folder) {
        folder = u"/stub/report/folder";
        return QvResult(QvError::eNoError);
    };
    parts.factories.push_back(CPluginFactory::make(
        u"WizardUI", CPluginFactory::kNotifyHostOnDeletion | CPluginFactory::kHoldsAppRef,
        [] { return std::make_unique<StubUiPlugin>(); }));

    // Everything printed after this line is read by the parent test as the state the entry left
    // behind.
    const int32 exitCode = runWizardEntry(parts);

    std::fprintf(stderr, "runtime users after the entry: %d\n", RuntimeUsers::count());
    std::fprintf(stderr, "runtime exception filter in place: %s\n",
                 platform::crash::currentUnhandledExceptionFilter() == &QvDebugExceptionHandler ? "yes" : "no");
    std::fprintf(stderr, "version text: %s\n", toUtf8(gWizardModule._versionText).c_str());
    std::fprintf(stderr, "report folder: %s\n", toUtf8(gWizardModule._reportFolder).c_str());
    // The raw entry code is printed before processExitStatus turns it into the status the process
    // ends with.
    std::fprintf(stderr, "exit code: %d\n", exitCode);
    return processExitStatus(exitCode);
}
