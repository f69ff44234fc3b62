/*
 * Launches a program with fork and execve, converting every text to native bytes and building argv
 * and envp before fork, so that the child makes only async-signal-safe calls. The child resets its
 * signals, optionally redirects its streams, closes every other descriptor and changes folder; if
 * suspended, it waits on a socket gate, then calls execve. A failure before execve writes a
 * ChildFailure record to a close-on-exec pipe. The parent reads that pipe: end of file means
 * execve succeeded, or a suspended child reached its gate, while a full record means the launch
 * failed and the child is reaped. The pidfd opened right after fork becomes the ProcessObject
 * behind the returned handle.
 */
#include "platform/process/ProcessLauncher.h"

#include "platform/process/EnvironmentStrings.h"
#include "platform/process/ProcessObject.h"
#include "platform/text/NativeText.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <new>

namespace platform::process {

namespace {

// What a child reports through its failure pipe before it ends.
enum class ChildStage : int { eWorkingFolder = 1, eExecute = 2 };

// Sent as raw bytes through the pipe; the parent takes it as a failure only when a full-size
// record arrives.
struct ChildFailure {
    int stage = 0;
    int error = 0;
};

// Everything the child needs, prepared before fork: between fork and execve
// the child may only make async-signal-safe calls, so nothing is allocated.
struct ChildPlan {
    // Every pointer points into storage owned by createProcess's locals, which stay alive until
    // fork has returned.
    const char* programPath = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* workingFolder = nullptr;  // null: stay in ours
    // Opened with O_CLOEXEC, so a successful execve closes it and the parent reads end of file.
    int failureFd = -1;                   // write end of the failure pipe
    int gateFd = -1;                      // the child's end of the gate; -1 when not suspended
    int nullFd = -1;                      // /dev/null for the standard streams; -1 to keep ours
};

std::uint32_t toNativeArgument(std::u16string_view text, std::string& bytes)
{
    // An embedded 0 would cut the C string the child receives, so such a text is refused.
    if (text.find(u'\0') != std::u16string_view::npos) {
        return kErrorInvalidParameter;
    }
    return text::toNativeText(text, bytes) ? kErrorSuccess : kErrorNoUnicodeTranslation;
}

// The pointers point into the strings' own buffers, so the strings must not change while argv or
// envp is used; the closing nullptr ends the list as execve requires.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// CreateProcessW checks the program file itself; so do we, before forking,
// which also covers a suspended child whose execve comes only after resume.
std::uint32_t checkProgramFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return processErrorFromErrno(errno);
    }
    // A folder or device is not a program, and is answered as a folder is on Windows.
    if (!S_ISREG(status.st_mode)) {
        return kErrorAccessDenied;
    }
    // AT_EACCESS checks with the effective ids, as execve does.
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
        return processErrorFromErrno(errno);
    }
    return kErrorSuccess;
}

std::uint32_t win32ErrorOfChildFailure(const ChildFailure& failure)
{
    // ENOENT or ENOTDIR names the working folder only at that stage; the same errno at the execute
    // stage concerns the program file.
    if (failure.stage == static_cast<int>(ChildStage::eWorkingFolder) &&
        (failure.error == ENOENT || failure.error == ENOTDIR)) {
        return kErrorDirectory;
    }
    return processErrorFromErrno(failure.error);
}

void reapFailedChild(pid_t processId)
{
    // A blocking wait, retried on EINTR; each caller has a child that has already failed or been
    // sent SIGKILL.
    while (::waitpid(processId, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// --- The child's side; async-signal-safe calls only. ---

void closeDescriptorRange(unsigned first, unsigned last)
{
    // Empty ranges occur: a kept descriptor 3 gives the range 3 to 2.
    if (first > last) {
        return;
    }
    // close_range does it in one call; where that fails, a loop closes each number.
    if (::syscall(SYS_close_range, first, last, 0) == 0) {
        return;
    }
    rlimit limit{};
    // The loop is bounded by the soft open-file limit, capped at 1 << 20, or by 65536 when the
    // limit is unlimited or cannot be read.
    unsigned end = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        end = static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1u << 20));
    }
    for (unsigned fd = first; fd <= last && fd < end; ++fd) {
        ::close(static_cast<int>(fd));
    }
}

// Closes every descriptor above 2 except the two given (-1 for none).
void closeDescriptorsExcept(int first, int second)
{
    // Sorted so the closed ranges run upward. Example: keeping 5 and 7 closes 3 to 4, 6, and 8
    // onward; keeping -1 and 5 closes 3 to 4 and 6 onward.
    const int keep[2] = {std::min(first, second), std::max(first, second)};
    unsigned next = 3;
    for (int fd : keep) {
        // Skips -1, any descriptor up to 2, and a second copy of the same number.
        if (fd < static_cast<int>(next)) {
            continue;
        }
        closeDescriptorRange(next, static_cast<unsigned>(fd) - 1);
        next = static_cast<unsigned>(fd) + 1;
    }
    closeDescriptorRange(next, ~0u);
}

void resetSignals()
{
    // Ignored signals and the signal mask survive execve, so both are reset here rather than left
    // to the kernel.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP) {
            ::sigaction(signalNumber, &defaultAction, nullptr);  // fails harmlessly for reserved numbers
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void failChild(int failureFd, ChildStage stage, int error)
{
    // After the gate, failureFd is -1: nothing more can be reported, and only the exit code shows
    // the failure.
    if (failureFd >= 0) {
        const ChildFailure failure{static_cast<int>(stage), error};
        // The record is far below PIPE_BUF, so the write is atomic and the parent reads it whole.
        [[maybe_unused]] ssize_t written = ::write(failureFd, &failure, sizeof failure);
    }
    ::_exit(static_cast<int>(kNotStartedExitCode));
}

[[noreturn]] void runChild(const ChildPlan& plan)
{
    resetSignals();
    if (plan.nullFd >= 0) {
        for (int stream = 0; stream <= 2; ++stream) {
            // A failed redirect is reported as an execute-stage failure.
            if (::dup2(plan.nullFd, stream) < 0) failChild(plan.failureFd, ChildStage::eExecute, errno);
        }
    }
    // Runs after the dup2 calls, so nullFd, now copied to 0 to 2, is closed here too.
    closeDescriptorsExcept(plan.failureFd, plan.gateFd);
    // The program path is already absolute, so this chdir cannot change which file execve runs.
    if (plan.workingFolder != nullptr && ::chdir(plan.workingFolder) != 0) {
        failChild(plan.failureFd, ChildStage::eWorkingFolder, errno);
    }
    // A local copy, so it can become -1 once the pipe is closed at the gate.
    int failureFd = plan.failureFd;
    if (plan.gateFd >= 0) {
        // Closing the failure pipe tells the parent that we are ready; errors
        // after the resume can only show in the exit code.
        ::close(failureFd);
        failureFd = -1;
        char go = 0;
        ssize_t received;
        do {
            received = ::read(plan.gateFd, &go, 1);
        } while (received < 0 && errno == EINTR);
        // Anything but one byte, such as end of file when the other end closed without a byte,
        // ends the child without running the program.
        if (received != 1) {
            ::_exit(static_cast<int>(kNotStartedExitCode));
        }
        ::close(plan.gateFd);
    }
    ::execve(plan.programPath, plan.argv, plan.envp);
    // execve returns only when it failed.
    failChild(failureFd, ChildStage::eExecute, errno);
}

}  // namespace

std::uint32_t createProcess(const ProcessCreationParameters& parameters, CreatedProcess& created)
try {
    // Refused here, before front() is called on the converted name.
    if (parameters.applicationName.empty()) {
        return kErrorFileNotFound;
    }
    std::string applicationName;
    if (std::uint32_t error = toNativeArgument(parameters.applicationName, applicationName); error != kErrorSuccess) {
        return error;
    }
    // Relative to our current folder, not to the child's working folder.
    std::string programPath = applicationName;
    if (programPath.front() != '/') {
        std::error_code failure;
        std::filesystem::path here = std::filesystem::current_path(failure);
        if (failure) {
            return processErrorFromErrno(failure.value());
        }
        // Made absolute before fork, so the child's chdir does not change which file is run.
        programPath = (here / programPath).string();
    }
    // Checked in the parent, so these errors are answered by the call itself and not by a failed
    // child.
    if (std::uint32_t error = checkProgramFile(programPath); error != kErrorSuccess) {
        return error;
    }

    std::vector<std::string> arguments;
    for (const std::u16string& argument : parameters.arguments) {
        std::string bytes;
        if (std::uint32_t error = toNativeArgument(argument, bytes); error != kErrorSuccess) {
            return error;
        }
        arguments.push_back(std::move(bytes));
    }
    // Example: no arguments with application name "tool" gives argv {"tool", nullptr}.
    if (arguments.empty()) {
        arguments.push_back(applicationName);
    }
    std::vector<std::string> environment;
    // Without a block, environment stays empty and the child gets environ instead.
    if (parameters.environmentBlock.has_value()) {
        if (std::uint32_t error = nativeEnvironmentFromBlock(*parameters.environmentBlock, environment);
            error != kErrorSuccess) {
            return error;
        }
    }
    std::string workingFolder;
    if (parameters.workingFolder.has_value()) {
        if (std::uint32_t error = toNativeArgument(*parameters.workingFolder, workingFolder); error != kErrorSuccess) {
            return error;
        }
    }
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return processErrorFromErrno(errno);
    }
    UniqueFd failureRead(pipeEnds[0]);
    UniqueFd failureWrite(pipeEnds[1]);
    UniqueFd gateOurs;
    UniqueFd gateChild;
    // Both ends are O_CLOEXEC; runChild keeps the child's end open through closeDescriptorsExcept,
    // so only execve closes it.
    if (parameters.suspended) {
        int socketEnds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds) != 0) {
            return processErrorFromErrno(errno);
        }
        gateOurs = UniqueFd(socketEnds[0]);
        gateChild = UniqueFd(socketEnds[1]);
    }
    // Allocated before fork, so running out of memory here leaves no child to clean up.
    auto primaryThread = std::make_unique<StartGate>(std::move(gateOurs));
    UniqueFd nullStreams;
    if (parameters.detachedStreams) {
        // Opened in the parent, so a failure is answered by the call.
        nullStreams = UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!nullStreams.valid()) {
            return processErrorFromErrno(errno);
        }
    }

    ChildPlan plan;
    plan.programPath = programPath.c_str();
    plan.argv = argv.data();
    plan.envp = parameters.environmentBlock.has_value() ? envp.data() : environ;
    plan.workingFolder = parameters.workingFolder.has_value() ? workingFolder.c_str() : nullptr;
    plan.failureFd = failureWrite.get();
    plan.gateFd = gateChild.get();
    plan.nullFd = nullStreams.get();

    const pid_t processId = ::fork();
    if (processId < 0) {
        return processErrorFromErrno(errno);
    }
    if (processId == 0) {
        runChild(plan);
    }
    // The parent must drop its copies of the write end and the child's gate end; otherwise the
    // read below would never see end of file.
    failureWrite.reset();
    gateChild.reset();

    // Opened before anything waits on the child, so the id still names it even if it has already
    // exited and is a zombie.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, processId, 0)));
    ChildFailure failure;
    ssize_t received = 0;
    if (pidfd.valid()) {
        do {
            // Blocks until the child writes a full record or the last write end closes: at execve,
            // or at the gate of a suspended child.
            received = ::read(failureRead.get(), &failure, sizeof failure);
        } while (received < 0 && errno == EINTR);
    } else {
        // errno is taken before kill, which could overwrite it; a missing pidfd is treated as a
        // failed launch.
        failure = {static_cast<int>(ChildStage::eExecute), errno};
        received = sizeof failure;
        ::kill(processId, SIGKILL);
    }
    if (received == static_cast<ssize_t>(sizeof failure)) {
        reapFailedChild(processId);
        return win32ErrorOfChildFailure(failure);
    }

    try {
        // adoptChild records the object in the child table, so openProcess on this id reaches the
        // same object.
        created.process = ProcessHandle(ProcessObject::adoptChild(static_cast<std::uint32_t>(processId), std::move(pidfd)));
    } catch (const std::bad_alloc&) {
        ::kill(processId, SIGKILL);
        if (pidfd.valid()) {
            reapFailedChild(processId);  // else the object was made and has left the reaping to its waiter
        }
        return kErrorNotEnoughMemory;
    }
    // created is filled only on success, so every failure path leaves it untouched.
    created.primaryThread = std::move(primaryThread);
    created.processId = static_cast<std::uint32_t>(processId);
    return kErrorSuccess;
} catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
}

}  // namespace platform::process
