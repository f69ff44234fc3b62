/*
 * Implements the launching side of QvWinProcessManager. Each launch entry point picks a
 * QvProcessCreator (a plain one, or one chosen for the current or a given session) and then goes
 * through launchWithCreator. That method looks up a configured debugger in the registry, builds
 * the argument list, environment block and creation flags into a QvProcessCreation, asks the
 * creator to start the child and wraps the result in a QvWinProcess. Operations by id open a new
 * handle on every call. Making process objects needs the manager to be owned by a std::shared_ptr,
 * which is found through weak_from_this.
 */
#include "runtime/Code/Process/QvWinProcessManager.h"

#include <new>

#include "platform/process/ProcessErrors.h"
#include "platform/process/ProcessFinder.h"
#include "runtime/Code/Process/QvPlainProcessCreator.h"
#include "runtime/Code/Process/QvProcessCreation.h"
#include "runtime/Code/Process/QvProcessLaunchParams.h"
#include "runtime/Code/Process/QvWinProcess.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Shared/File/QvFileSpec.h"

namespace process = platform::process;

namespace {

constexpr uint32 kDefaultExitCode = 0xFFFFFFFF;

QvResult win32Failure(const QvChar* call, uint32 error, const char* file, int32 line, const char* function)
{
    return QvResult::errorReturned(QvResult::fromWin32Error(call, static_cast<int32>(error)), file, line, function);
}

// The debugger key's sub-key for a program: its folder without the trailing
// "/", with "|" for each "/" ("/opt/app/prog" -> "Debugger/|opt|app"). The
// root folder keeps its "/" ("|"); a program without folder has its value in
// the "Debugger" key itself.
QvString debuggerSubKeyOf(const QvString& programPath)
{
    QvString folder;
    // For "/opt/app/prog" the root-and-directories part is "/opt/app/". The length check below
    // keeps a bare "/" whole, so that it becomes "|".
    QvFileSpec::getPart(folder, QvFileSpec::eRootAndDirectories, programPath);
    if (folder.getLength() > 1 && folder.endsWith(u"/") == QvStatus::eYes) {
        folder.truncateAt(static_cast<int32>(folder.getLength()) - 1);
    }
    if (folder.isEmpty() == QvStatus::eYes) return QvString(QvWinProcessManager::kDebuggerKey);
    folder.replaceAll(QvString(u"/"), QvString(u"|"));
    QvString subKey;
    subKey.format(u"%s/%s", QvWinProcessManager::kDebuggerKey, folder.getText());
    return subKey;
}

} // namespace

// Always uses the plain creator and lets the child inherit handles. launchInSession passes false
// for inheritance instead.
QvResult QvWinProcessManager::launch(ProcessPointer* process, const QvString& program, const TextList& arguments,
                                     const TextList* environment, const QvStartupInfo* startupInfo, bool suspended)
{
    QvPlainProcessCreator creator;
    const QvResult launched =
        launchWithCreatorNoDir(process, creator, program, arguments, environment, startupInfo, suspended, true);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvWinProcessManager::launchWithParams(const QvProcessLaunchParams& params)
{
    std::unique_ptr<QvProcessCreator> creator;
    // inSession takes priority and hands asLoggedOnUser to the session choice. Outside a session,
    // asLoggedOnUser asks for the current-session choice, which depends on whether this process
    // runs as LocalSystem.
    if (params.inSession) {
        const QvResult chosen = chooseCreatorForSession(creator, params.sessionId, params.asLoggedOnUser);
        if (chosen.failed()) return QvResult::errorReturned(chosen, QV_LOCATION);
    } else if (!params.asLoggedOnUser) {
        creator = std::make_unique<QvPlainProcessCreator>();
    } else {
        const QvResult chosen = chooseCreatorForCurrentSession(creator);
        if (chosen.failed()) return QvResult::errorReturned(chosen, QV_LOCATION);
    }
    const QvResult launched = launchParamsWithCreator(params, *creator);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvWinProcessManager::openProcess(uint32 processId, ProcessPointer& process)
{
    process::ProcessHandle handle;
    const uint32 error = process::openProcess(processId, handle);
    if (error != process::kErrorSuccess) return win32Failure(u"OpenProcess", error, QV_LOCATION);
    // The process object holds a strong reference to the manager, so a manager that is not owned
    // by a shared_ptr cannot make one. The handle is opened before this check.
    auto self = std::static_pointer_cast<QvWinProcessManager>(weak_from_this().lock());
    if (!self) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    std::shared_ptr<QvWinProcess> opened;
    try {
        // An opened process has no start gate and is never treated as suspended, so its resume
        // answers eBadStatus.
        opened = std::make_shared<QvWinProcess>(std::move(self), processId, std::move(handle), nullptr, false);
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    if (opened->getCreationStatus().failed()) {
        return QvResult::errorReturned(opened->getCreationStatus(), QV_LOCATION);
    }
    process = std::move(opened);
    return QvResult(QvError::eNoError);
}

QvResult QvWinProcessManager::waitForProcess(uint32 processId, uint32 milliseconds)
{
    process::ProcessHandle handle;
    const uint32 error = process::openProcess(processId, handle);
    // An invalid-parameter error from opening, which is what an id naming no running process
    // gives, is reported as eNotFound rather than as a Win32 failure.
    if (error == process::kErrorInvalidParameter) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    if (error != process::kErrorSuccess) return win32Failure(u"OpenProcess", error, QV_LOCATION);
    return QvWinProcess::resultOfWait(handle.wait(milliseconds), QV_LOCATION);
}

QvResult QvWinProcessManager::terminateProcess(uint32 processId, uint32 exitCode)
{
    process::ProcessHandle handle;
    uint32 error = process::openProcess(processId, handle);
    if (error != process::kErrorSuccess) return win32Failure(u"OpenProcess", error, QV_LOCATION);
    error = handle.terminate(exitCode);
    if (error != process::kErrorSuccess) return win32Failure(u"TerminateProcess", error, QV_LOCATION);
    // Unlike QvWinProcess::terminate, every wait answer other than signalled is reported as a
    // WaitForSingleObject failure with the error the wait recorded.
    const process::ProcessWaitResult waited = handle.wait(process::kInfinite);
    if (waited.waitCode != process::kWaitObject0) return win32Failure(u"WaitForSingleObject", waited.error, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvWinProcessManager::terminateProcess(uint32 processId)
{
    const QvResult terminated = terminateProcess(processId, kDefaultExitCode);
    if (terminated.failed()) return QvResult::errorReturned(terminated, QV_LOCATION);
    return terminated;
}

QvResult QvWinProcessManager::isCurrentProcessLocalSystem()
{
    process::ProcessHandle self;
    // Opens this process by its own id to get a real handle for the token question. A failed open
    // is reported before any token is read.
    const uint32 error = process::openProcess(getCurrentProcessId(), self);
    if (error != process::kErrorSuccess) return win32Failure(u"OpenProcess", error, QV_LOCATION);
    const QvResult answer = isLocalSystemProcess(self);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult QvWinProcessManager::isCurrentProcessAdmin()
{
    process::ProcessHandle self;
    const uint32 error = process::openProcess(getCurrentProcessId(), self);
    if (error != process::kErrorSuccess) return win32Failure(u"OpenProcess", error, QV_LOCATION);
    const QvResult answer = isAdminProcess(self);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult QvWinProcessManager::launchForLoggedOnUser(ProcessPointer* process, const QvString& program,
                                                    const TextList& arguments, const TextList* environment,
                                                    const QvStartupInfo* startupInfo, bool suspended,
                                                    bool inheritHandles)
{
    std::unique_ptr<QvProcessCreator> creator;
    const QvResult chosen = chooseCreatorForCurrentSession(creator);
    if (chosen.failed()) return QvResult::errorReturned(chosen, QV_LOCATION);
    const QvResult launched = launchWithCreatorNoDir(process, *creator, program, arguments, environment, startupInfo,
                                                     suspended, inheritHandles);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvWinProcessManager::launchInSession(ProcessPointer* process, uint32 sessionId, bool asUser,
                                              const QvString& program, const TextList& arguments,
                                              const TextList* environment, const QvStartupInfo* startupInfo,
                                              bool suspended)
{
    std::unique_ptr<QvProcessCreator> creator;
    const QvResult chosen = chooseCreatorForSession(creator, sessionId, asUser);
    if (chosen.failed()) return QvResult::errorReturned(chosen, QV_LOCATION);
    const QvResult launched =
        launchWithCreatorNoDir(process, *creator, program, arguments, environment, startupInfo, suspended, false);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvWinProcessManager::getDebuggerCommand(const QvString& programPath, QvString& debuggerPath,
                                                 TextList& debuggerArguments)
{
    // The flag is dropped here, so callers see the same result codes but cannot tell a failed
    // key-existence question from other failures.
    bool questionFailed = false;
    return _lookUpDebugger(programPath, debuggerPath, debuggerArguments, questionFailed);
}

QvResult QvWinProcessManager::getThreadCount(uint32 processId, uint32& count)
{
    const uint32 error = process::countThreadsOfProcess(processId, count);
    if (error != process::kErrorSuccess) return win32Failure(u"CreateToolhelp32Snapshot", error, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvWinProcessManager::buildEnvironmentBlock(const TextList& texts, std::u16string& block)
{
    // Starts at 1 for the final terminator. For {"A=1","B=2"} the size is 1 + 4 + 4 = 9, and the
    // block is "A=1\0B=2\0\0". An empty list gives a block holding a single 0. Empty texts are
    // rejected in this first pass, before anything is allocated.
    size_t size = 1;
    for (const QvString& text : texts) {
        if (text.isEmpty() == QvStatus::eYes) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
        size += text.getLength() + 1;
    }
    std::u16string built;
    try {
        built.reserve(size);
        for (const QvString& text : texts) {
            built.append(text.getText(), text.getLength());
            built.push_back(u'\0');
        }
        built.push_back(u'\0');
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    // block is replaced only after the whole build succeeded, so on failure it keeps its old
    // content.
    block = std::move(built);
    return QvResult(QvError::eNoError);
}

QvResult QvWinProcessManager::launchWithCreator(ProcessPointer* process, QvProcessCreator& creator,
                                                const QvString& program, const TextList& arguments,
                                                const TextList* environment, const QvString* workingDirectory,
                                                const QvStartupInfo* startupInfo, bool suspended,
                                                bool inheritHandles)
{
    // Taken first, so that a manager not owned by a shared_ptr fails before the debugger lookup
    // can write to the registry or a child is started.
    auto self = std::static_pointer_cast<QvWinProcessManager>(weak_from_this().lock());
    if (!self) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);

    const QvString programPath = stripEndQuotes(program);
    QvProcessCreation creation;
    QvString debuggerPath;
    TextList debuggerArguments;
    bool questionFailed = false;
    // The lookup may create an empty registry value for the program as a side effect, even when
    // the launch later fails.
    const QvResult debugger = _lookUpDebugger(programPath, debuggerPath, debuggerArguments, questionFailed);
    if (debugger.failed() && questionFailed) return QvResult::errorReturned(debugger, QV_LOCATION);
    // Only a clean eNoError puts the debugger first. eNotFound, an empty entry or a read failure
    // launches the program itself. For debugger "/dbg" with arguments ["-q"], and program
    // "/opt/app/prog" with arguments ["a"], argv becomes ["/dbg","-q","/opt/app/prog","a"] and the
    // application is "/dbg".
    if (debugger.getCode() == QvError::eNoError) {
        creation.applicationName = debuggerPath;
        creation.arguments.push_back(debuggerPath);
        creation.arguments.insert(creation.arguments.end(), debuggerArguments.begin(), debuggerArguments.end());
    } else {
        creation.applicationName = programPath;
    }
    // The program path always follows any debugger entries, so the program is argv[0] when no
    // debugger is configured.
    creation.arguments.push_back(programPath);
    creation.arguments.insert(creation.arguments.end(), arguments.begin(), arguments.end());

    if (environment != nullptr) {
        std::u16string block;
        const QvResult built = buildEnvironmentBlock(*environment, block);
        if (built.failed()) return QvResult::errorReturned(built, QV_LOCATION);
        creation.environmentBlock = std::move(block);
        // The block is made of UTF-16 text, so the Unicode-environment flag must go with it.
        creation.creationFlags |= QvProcessCreation::kCreateUnicodeEnvironment;
    }
    if (startupInfo != nullptr) {
        creation.startupInfo = *startupInfo;
        // The caller's extra flags are OR-ed into the flags, so they can add kCreateSuspended
        // themselves. The check below reads the combined flags for this reason.
        creation.creationFlags |= startupInfo->extraCreationFlags;
    }
    if (suspended) creation.creationFlags |= QvProcessCreation::kCreateSuspended;
    if (workingDirectory != nullptr) creation.workingDirectory = *workingDirectory;
    creation.inheritHandles = inheritHandles;

    process::CreatedProcess created;
    const QvResult made = creator.createProcess(creation, created);
    if (made.failed()) return QvResult::errorReturned(made, QV_LOCATION);
    // A null process pointer means the caller wants no object. Success is answered as soon as the
    // creator succeeds, and `created` is not wrapped.
    if (process == nullptr) return QvResult(QvError::eNoError);

    // Extra creation flags may ask for the suspended start too: the object
    // must know, or resume would refuse to let the child run.
    const bool createdSuspended = (creation.creationFlags & QvProcessCreation::kCreateSuspended) != 0;
    std::shared_ptr<QvWinProcess> launched;
    try {
        // The object takes ownership of the handle and the primary-thread gate, and keeps the
        // manager alive through self.
        launched = std::make_shared<QvWinProcess>(std::move(self), created.processId, std::move(created.process),
                                                  std::move(created.primaryThread), createdSuspended);
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    if (launched->getCreationStatus().failed()) {
        return QvResult::errorReturned(launched->getCreationStatus(), QV_LOCATION);
    }
    *process = std::move(launched);
    return QvResult(QvError::eNoError);
}

QvResult QvWinProcessManager::launchWithCreatorNoDir(ProcessPointer* process, QvProcessCreator& creator,
                                                     const QvString& program, const TextList& arguments,
                                                     const TextList* environment, const QvStartupInfo* startupInfo,
                                                     bool suspended, bool inheritHandles)
{
    const QvResult launched = launchWithCreator(process, creator, program, arguments, environment, nullptr,
                                                startupInfo, suspended, inheritHandles);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvWinProcessManager::launchParamsWithCreator(const QvProcessLaunchParams& params, QvProcessCreator& creator)
{
    QvString program;
    TextList arguments;
    // program takes priority over commandLine, and arguments are read only together with program.
    // With neither given, the launch fails with eBadParameter before any creator is used.
    if (params.program) {
        program = *params.program;
        if (params.arguments) arguments = *params.arguments;
    } else if (params.commandLine) {
        const QvResult parsed = _parseCommandLineForLaunch(*params.commandLine, program, arguments);
        if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    } else {
        return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    }
    // Each optional field that holds no value is passed as a null pointer, which launchWithCreator
    // reads as "use the default".
    const QvResult launched = launchWithCreator(
        params.process, creator, program, arguments, params.environment ? &*params.environment : nullptr,
        params.workingDirectory ? &*params.workingDirectory : nullptr,
        params.startupInfo ? &*params.startupInfo : nullptr, params.suspended, params.inheritHandles);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvWinProcessManager::_lookUpDebugger(const QvString& programPath, QvString& debuggerPath,
                                              TextList& debuggerArguments, bool& questionFailed)
{
    questionFailed = false;
    if (programPath.isEmpty() == QvStatus::eYes) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);

    // The settings are read from the local-machine hive under the fixed root key. The failure of
    // the key-existence question below is the only one flagged through questionFailed.
    QvClearEntry settings(QvString(kDebuggerRootKey), QvClearEntry::kLocalMachine, 0);
    const QvResult exists = settings.subKeyExists(QvString(kDebuggerKey));
    if (exists.failed()) {
        questionFailed = true;
        return QvResult::errorReturned(exists, QV_LOCATION);
    }

    QvString fileName;
    QvFileSpec::getPart(fileName, QvFileSpec::eFileName, programPath);
    // The value name is the program's file name, under the folder sub-key. For "/opt/app/prog"
    // this reads value "prog" in "Debugger/|opt|app", with an empty default.
    const std::unique_ptr<QvRegEntry> programKey = settings.getSubEntry(debuggerSubKeyOf(programPath));
    QvRegMultiString command;
    const QvResult read = programKey->getMultiString(fileName, command, QvRegMultiString());
    if (read.getCode() == QvError::eNotFound) {
        // The place to configure a debugger; a refused write (a normal user
        // and the machine hive) changes nothing for the launch.
        programKey->setMultiString(fileName, QvRegMultiString());
        return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    }
    if (read.failed()) return read;

    const std::vector<QvString>& items = command.items();
    // The first item is the debugger path and the rest are its arguments. An empty first item
    // counts as no debugger. Both outputs are written only when a debugger is found.
    if (items.empty() || items.front().isEmpty() == QvStatus::eYes) {
        return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    }
    debuggerPath = items.front();
    debuggerArguments.assign(items.begin() + 1, items.end());
    return QvResult(QvError::eNoError);
}
