/*
 * Makes a process handle a waitable kernel object. create copies the handle into the object, makes
 * an eventfd as its stop signal and starts a watcher thread that polls both. When the process
 * descriptor turns readable the watcher sets _ended under _stateLock and wakes waiters; when the
 * destructor writes the eventfd it returns and is joined.
 */
#include "platform/process/ProcessWaitObject.h"

#include "platform/process/ProcessErrors.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace platform::process {

namespace {

// True once the descriptor polls readable: for a pidfd, the process has ended.
bool isReadableNow(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A zero timeout makes poll only sample the descriptor; POLLHUP or POLLERR count as readable
    // too, so a descriptor reporting an error still reads as ended.
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

std::uint32_t ProcessWaitObject::create(const ProcessHandle& process, std::shared_ptr<ProcessWaitObject>& object)
{
    if (!process.valid()) {
        return kErrorInvalidHandle;
    }
    UniqueFd stopSignal(::eventfd(0, EFD_CLOEXEC));
    if (!stopSignal.valid()) {
        return processErrorFromErrno(errno);
    }
    auto created = std::make_shared<ProcessWaitObject>(ConstructionKey{}, process, std::move(stopSignal));
    try {
        // The thread starts only after make_shared, so the captured pointer refers to the finished
        // object; if starting fails, created is destroyed with _watcher not joinable and its
        // destructor writes nothing.
        created->_watcher = std::thread([raw = created.get()] { raw->_watch(); });
    } catch (const std::system_error& failure) {
        return processErrorFromErrno(failure.code().value());
    }
    object = std::move(created);
    return kErrorSuccess;
}

ProcessWaitObject::ProcessWaitObject(ConstructionKey, ProcessHandle process, UniqueFd stopSignal)
    : _process(std::move(process)), _stopSignal(std::move(stopSignal))
{
}

ProcessWaitObject::~ProcessWaitObject()
{
    // Without this write, a watcher blocked in poll with no timeout on a still-running process
    // would never return, and join would wait for ever.
    if (_watcher.joinable()) {
        const std::uint64_t one = 1;
        ssize_t written;
        do {
            written = ::write(_stopSignal.get(), &one, sizeof one);
        } while (written < 0 && errno == EINTR);
        _watcher.join();
    }
}

bool ProcessWaitObject::_isSignalledFor(std::uint32_t) const
{
    // The watcher may not have seen the end yet; the pidfd tells at once.
    return _ended || isReadableNow(_process.waitDescriptor());
}

bool ProcessWaitObject::_acquireFor(std::uint32_t)
{
    return false;
}

void ProcessWaitObject::_watch()
{
    pollfd entries[2] = {{_process.waitDescriptor(), POLLIN, 0}, {_stopSignal.get(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0) {
            // Only EINTR or a passing lack of kernel memory: both are worth another try.
            if (errno != EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        if (entries[1].revents != 0) {
            return;
        }
        if (entries[0].revents != 0) {
            std::lock_guard guard(_stateLock);
            _ended = true;
            _wakeWaiters();
            return;
        }
    }
}

}  // namespace platform::process
