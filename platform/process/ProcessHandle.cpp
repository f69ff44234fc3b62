/*
 * Forwards each handle operation to the shared process object; a null handle answers kWaitFailed
 * with kErrorInvalidHandle, kErrorInvalidHandle, or -1. openProcess gets the object from
 * ProcessObject::open and changes the caller's handle only on success.
 */
#include "platform/process/ProcessHandle.h"

#include "platform/process/ProcessObject.h"

namespace platform::process {

ProcessHandle::ProcessHandle(std::shared_ptr<ProcessObject> object) : _object(std::move(object)) {}

std::uint32_t ProcessHandle::processId() const
{
    return _object ? _object->processId() : 0;
}

ProcessWaitResult ProcessHandle::wait(std::uint32_t milliseconds) const
{
    if (!_object) {
        // A null handle fails the wait instead of timing out, so callers cannot mistake it for a
        // running process.
        return {kWaitFailed, kErrorInvalidHandle};
    }
    return _object->wait(milliseconds);
}

std::uint32_t ProcessHandle::terminate(std::uint32_t exitCode) const
{
    return _object ? _object->terminate(exitCode) : kErrorInvalidHandle;
}

std::uint32_t ProcessHandle::getExitCode(std::uint32_t& exitCode) const
{
    return _object ? _object->getExitCode(exitCode) : kErrorInvalidHandle;
}

int ProcessHandle::waitDescriptor() const
{
    return _object ? _object->pidfd() : -1;
}

std::uint32_t openProcess(std::uint32_t processId, ProcessHandle& process)
{
    std::shared_ptr<ProcessObject> object;
    if (std::uint32_t error = ProcessObject::open(processId, object); error != kErrorSuccess) {
        return error;
    }
    process = ProcessHandle(std::move(object));
    return kErrorSuccess;
}

}  // namespace platform::process
