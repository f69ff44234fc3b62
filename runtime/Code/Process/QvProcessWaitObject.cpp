/*
 * Builds the waitable object of a process. The platform layer duplicates the process handle into a
 * kernel object, and the constructor moves that object into the handle the QvSync base waits on.
 */
#include "runtime/Code/Process/QvProcessWaitObject.h"

#include <new>

#include "platform/process/ProcessErrors.h"
#include "platform/process/ProcessWaitObject.h"

QvResult QvProcessWaitObject::create(const platform::process::ProcessHandle& process,
                                     std::shared_ptr<QvProcessWaitObject>& waitObject)
{
    std::shared_ptr<platform::process::ProcessWaitObject> kernelObject;
    const uint32 error = platform::process::ProcessWaitObject::create(process, kernelObject);
    // Any platform error, a null process handle included, is reported as a Win32 error result
    // named "DuplicateHandle".
    if (error != platform::process::kErrorSuccess) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"DuplicateHandle", static_cast<int32>(error)),
                                       QV_LOCATION);
    }
    // waitObject is written only on success; on either failure the caller's pointer is left as it
    // was.
    try {
        waitObject = std::make_shared<QvProcessWaitObject>(std::move(kernelObject));
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvProcessWaitObject::QvProcessWaitObject(Handle handle)
{
    // _handle comes from the QvSync base; moving leaves the argument empty.
    _handle = std::move(handle);
}
