#pragma once
// The runtime's process-wide service for starting and finding processes:
// launching programs (as the current user; as the logged-on user or in another
// session, which this system does not support), building and parsing command
// lines, searching programs along PATH, putting a configured debugger in front
// of a launched program, reading and building environments, opening processes
// and answering questions about them (session, LocalSystem, administrator).
//
// One instance exists, made by the runtime initialiser init (order 3) and
// released at runtime shutdown; getInstance hands out shared pointers to it,
// and the process objects it makes keep it alive.
//
// Launches run the program directly with an argv list, never through a shell:
// each argument reaches the child as one unchanged argv entry. Command-line
// texts (buildCommandLine) are for display and logs. A child inherits only the
// standard descriptors 0, 1 and 2.
//
// Every operation answers a QvResult unless said otherwise; failures carry an
// "Error returned" location line. An out process is left alone on failure.

#include <memory>
#include <vector>

#include "runtime/Code/Process/QvStartupInfo.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvProcess;
class QvProcessEnvironment;
struct QvProcessLaunchParams;

class QvProcessManager : public std::enable_shared_from_this<QvProcessManager>
{
public:
    // The runtime initialiser's order number.
    static constexpr uint32 kInitializerOrder = 3;

    using ProcessPointer = std::shared_ptr<QvProcess>;
    using TextList = std::vector<QvString>;

    QvProcessManager() = default;
    QvProcessManager(const QvProcessManager&) = delete;
    QvProcessManager& operator=(const QvProcessManager&) = delete;

    // Makes the instance and registers its shutdown function. A second call
    // logs "QvProcessManager::init(): already initialized" (level 0) and
    // answers eNoError; eNoMemory when it cannot be made.
    static QvResult init();
    // A copy of the instance's pointer; empty before init and after shutdown.
    static std::shared_ptr<QvProcessManager> getInstance();

    virtual uint32 getCurrentProcessId() const = 0;
    // This process's environment; entries that begin with "=" are left out.
    // The first entry that addFromString refuses ends the reading and is
    // answered.
    virtual QvResult getCurrentEnvironment(std::shared_ptr<QvProcessEnvironment>& environment) = 0;
    // launchCommandLine without keeping the process.
    virtual QvResult runCommandLine(const QvString& commandLine) = 0;
    // launch without keeping the process, not suspended.
    virtual QvResult run(const QvString& program, const TextList& arguments, const TextList* environment,
                         const QvStartupInfo* startupInfo) = 0;
    // Parses the command line (parseCommandLine) and launches its program,
    // each token one argv entry with the double quotes at its ends removed;
    // no environment, no startup information, not suspended.
    virtual QvResult launchCommandLine(ProcessPointer* process, const QvString& commandLine) = 0;
    // The current user launches the program with the arguments (argv[1] on);
    // environment: "name=value" texts replacing this process's environment
    // (null: this process's). No working directory.
    virtual QvResult launch(ProcessPointer* process, const QvString& program, const TextList& arguments,
                            const TextList* environment, const QvStartupInfo* startupInfo, bool suspended) = 0;
    // eBadParameter when the parameters hold neither program nor command line.
    virtual QvResult launchWithParams(const QvProcessLaunchParams& params) = 0;
    // A process by id; failures are the Win32 error result of "OpenProcess".
    virtual QvResult openProcess(uint32 processId, ProcessPointer& process) = 0;
    // The object of this process, kept while someone holds it.
    virtual QvResult getCurrentProcess(ProcessPointer& process) = 0;
    // eNotFound when there is no such process; else the answers of
    // QvProcess::wait.
    virtual QvResult waitForProcess(uint32 processId, uint32 milliseconds) = 0;
    // Ends the process with the exit code and waits for its end.
    virtual QvResult terminateProcess(uint32 processId, uint32 exitCode) = 0;
    // The same with exit code 0xFFFFFFFF (-1).
    virtual QvResult terminateProcess(uint32 processId) = 0;
    // The ids of the running processes whose executable's file name equals
    // imageName (A-Z taken as a-z), this process left out: eNoError when the
    // list grew, else eNotFound.
    virtual QvResult findProcesses(const QvString& imageName, bool sameSession, std::vector<uint32>& processIds) = 0;
    // findProcesses for exactly one process: eTooMany for two or more.
    virtual QvResult findProcess(const QvString& imageName, bool sameSession, uint32& processId) = 0;
    // eYes or eNo.
    virtual QvResult isInCurrentSession(uint32 processId) = 0;
    // eYes or eNo.
    virtual QvResult isCurrentProcessLocalSystem() = 0;
    // eYes or eNo.
    virtual QvResult isCurrentProcessAdmin() = 0;
    // As the logged-on user when this process runs as LocalSystem (not
    // supported here: eNotImplemented), else as launch.
    virtual QvResult launchForLoggedOnUser(ProcessPointer* process, const QvString& program,
                                           const TextList& arguments, const TextList* environment,
                                           const QvStartupInfo* startupInfo, bool suspended,
                                           bool inheritHandles) = 0;
    // In the current session without asUser as launch (inheriting nothing);
    // in another session, or as its user, eNotImplemented.
    virtual QvResult launchInSession(ProcessPointer* process, uint32 sessionId, bool asUser,
                                     const QvString& program, const TextList& arguments,
                                     const TextList* environment, const QvStartupInfo* startupInfo,
                                     bool suspended) = 0;
    // The debugger configured for a program (see QvWinProcessManager):
    // eNoError with its path and arguments, eNotFound when none is.
    virtual QvResult getDebuggerCommand(const QvString& programPath, QvString& debuggerPath,
                                        TextList& debuggerArguments) = 0;
    // The arguments joined with " ", then as below.
    virtual QvResult buildCommandLine(const QvString& program, const TextList& arguments, QvString& text) = 0;
    // "\"<program>\" <arguments>" when the program holds a blank or a control
    // character, else "<program> <arguments>".
    virtual QvResult buildCommandLine(const QvString& program, const QvString& arguments, QvString& text) = 0;
    // The first folder of PATH (split at ":"; empty items skipped), then the
    // current folder, that holds the file: its full path. eNotFound when none.
    virtual QvResult findInPath(const QvString& fileName, QvString& fullPath, bool searchPath,
                                bool searchCurrentFolder) = 0;
    // The number of threads of the process; 0 when there is no such process.
    virtual QvResult getThreadCount(uint32 processId, uint32& count) = 0;
    virtual QvResult getCurrentProcessThreadCount(uint32& count) = 0;

    virtual ~QvProcessManager() = default;
};
