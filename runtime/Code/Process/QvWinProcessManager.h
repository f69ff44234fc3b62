#pragma once
// The launching part of the process manager: launches through a process
// creator, with the configured debugger in front of the program; process
// objects; waits and termination by id; thread counts; environment blocks.
//
// The debugger of a program is configured under HKEY_LOCAL_MACHINE, key
// "Software/MorvaneInc/QvRT/Debugger/<folder>", where <folder> is the
// program's folder without its trailing "/" and with "|" for each "/"
// ("/opt/app/prog" -> "|opt|app"), in a multi-string value named after the
// program's file name: the debugger's path, then its arguments. A launch that
// finds no such value creates it empty, so that the place to configure is
// there (as a normal user the machine hive refuses the write, and the launch
// goes on).

#include <memory>
#include <string>

#include "platform/process/ProcessHandle.h"
#include "runtime/Code/Process/QvProcessManagerImpl.h"

class QvProcessCreator;

class QvWinProcessManager : public QvProcessManagerImpl
{
public:
    using ProcessHandle = platform::process::ProcessHandle;

    // HKEY_LOCAL_MACHINE key of the debugger settings, and its sub-key.
    static constexpr const QvChar* kDebuggerRootKey = u"Software/MorvaneInc/QvRT";
    static constexpr const QvChar* kDebuggerKey = u"Debugger";

    QvResult launch(ProcessPointer* process, const QvString& program, const TextList& arguments,
                    const TextList* environment, const QvStartupInfo* startupInfo, bool suspended) override;
    QvResult launchWithParams(const QvProcessLaunchParams& params) override;
    QvResult openProcess(uint32 processId, ProcessPointer& process) override;
    QvResult waitForProcess(uint32 processId, uint32 milliseconds) override;
    QvResult terminateProcess(uint32 processId, uint32 exitCode) override;
    QvResult terminateProcess(uint32 processId) override;
    QvResult isCurrentProcessLocalSystem() override;
    QvResult isCurrentProcessAdmin() override;
    QvResult launchForLoggedOnUser(ProcessPointer* process, const QvString& program, const TextList& arguments,
                                   const TextList* environment, const QvStartupInfo* startupInfo, bool suspended,
                                   bool inheritHandles) override;
    QvResult launchInSession(ProcessPointer* process, uint32 sessionId, bool asUser, const QvString& program,
                             const TextList& arguments, const TextList* environment,
                             const QvStartupInfo* startupInfo, bool suspended) override;
    // eBadParameter for an empty path. A failure to tell whether the
    // "Debugger" key exists is passed up; a missing value is created empty
    // and answers eNotFound, as do an empty list and an empty first item;
    // other failures of reading the value are passed on as they are.
    QvResult getDebuggerCommand(const QvString& programPath, QvString& debuggerPath,
                                TextList& debuggerArguments) override;
    QvResult getThreadCount(uint32 processId, uint32& count) override;

    // A new object of this process; eNoMemory when it cannot be made.
    virtual QvResult createCurrentProcessObject(ProcessPointer& process) = 0;
    virtual QvResult getSessionIdOfProcess(uint32 processId, uint32& sessionId) = 0;
    // eYes when the process runs as LocalSystem, else eNo.
    virtual QvResult isLocalSystemProcess(const ProcessHandle& process) = 0;
    // eYes when the process's token holds the enabled Administrators group;
    // deny-only, disabled and restricted membership answer eNo.
    virtual QvResult isAdminProcess(const ProcessHandle& process) = 0;
    // The environment block of the texts: each text and its terminating 0,
    // then one more 0. An empty text would end the block early and lose the
    // texts after it: eBadFormat.
    virtual QvResult buildEnvironmentBlock(const TextList& texts, std::u16string& block);
    // The launch itself: the program (double quotes at its ends removed) runs
    // with argv = program, arguments; with a configured debugger the debugger
    // runs with argv = debugger path, its arguments, program, arguments.
    // Without an environment the child gets this process's; without startup
    // information none is used. A failure to tell whether the "Debugger" key
    // exists ends the launch; any other trouble with the debugger settings
    // launches the program itself.
    virtual QvResult launchWithCreator(ProcessPointer* process, QvProcessCreator& creator, const QvString& program,
                                       const TextList& arguments, const TextList* environment,
                                       const QvString* workingDirectory, const QvStartupInfo* startupInfo,
                                       bool suspended, bool inheritHandles);
    virtual QvResult launchWithCreatorNoDir(ProcessPointer* process, QvProcessCreator& creator,
                                            const QvString& program, const TextList& arguments,
                                            const TextList* environment, const QvStartupInfo* startupInfo,
                                            bool suspended, bool inheritHandles);
    virtual QvResult launchParamsWithCreator(const QvProcessLaunchParams& params, QvProcessCreator& creator);
    // QvLoggedOnUserProcessCreator when this process runs as LocalSystem, else
    // QvPlainProcessCreator.
    virtual QvResult chooseCreatorForCurrentSession(std::unique_ptr<QvProcessCreator>& creator) = 0;
    // The current session: QvLoggedOnUserProcessCreator with asUser, else
    // QvPlainProcessCreator; another session: QvSessionProcessCreator, with a
    // warning when this process does not run as LocalSystem.
    virtual QvResult chooseCreatorForSession(std::unique_ptr<QvProcessCreator>& creator, uint32 sessionId,
                                             bool asUser) = 0;

private:
    // getDebuggerCommand; questionFailed tells that the failure answered is
    // that of asking whether the "Debugger" key exists.
    QvResult _lookUpDebugger(const QvString& programPath, QvString& debuggerPath, TextList& debuggerArguments,
                             bool& questionFailed);
};
