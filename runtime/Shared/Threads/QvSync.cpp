/*
 * Shared base of the synchronization wrappers. It keeps the handle and a display name guarded by
 * _nameLock, builds scoped kernel names for subclass constructors, and waits on several objects at
 * once. waitForMany waits either directly or through pumpedWait, which keeps dispatching window
 * messages. It then maps the wait code to a QvResult and calls _acquired on each object the wait
 * took, so a QvMutex records its new owner.
 */
#include "runtime/Shared/Threads/QvSync.h"

#include <array>
#include <span>

#include "platform/message/MessageQueue.h"
#include "platform/sync/KernelObject.h"
#include "platform/sync/SyncCodes.h"
#include "platform/sync/Wait.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Time/QvDeadline.h"

namespace {

using platform::sync::KernelObject;
using platform::sync::WaitResult;

// The wait with message pumping: dispatches what arrives, one message per turn,
// until the wait ends (true, its answer in result) or WM_QUIT is seen (false;
// WM_QUIT stays queued).
bool pumpedWait(std::span<KernelObject* const> objects, bool waitAll, uint32 ms, WaitResult& result)
{
    namespace message = platform::message;
    // An unsigned time above the int32 range is as good as infinite.
    QvDeadline deadline(ms > 0x7FFFFFFF ? -1 : static_cast<int32>(ms));
    // The code msgWaitForMultipleObjects returns when input, not an object, ended the wait: one
    // past the last object's code.
    const uint32 inputArrived = platform::sync::kWaitObject0 + static_cast<uint32>(objects.size());
    for (;;) {
        message::Message next;
        // The message is only peeked at first, so WM_QUIT can be left in the queue; once the
        // deadline has passed, no further message is dispatched.
        if (message::peekMessage(next, false) && deadline.getRemainingMs() != 0) {
            if (next.message == message::kWmQuit) return false;
            message::peekMessage(next, true);
            message::dispatchMessage(next);
            // After each message the objects are polled with no wait, so a wait satisfied in the
            // meantime ends before the next message.
            result = platform::sync::waitForMultipleObjects(objects, waitAll, 0);
            if (result.code == platform::sync::kWaitTimeout) continue;
            return true;
        }
        const int32 remaining = deadline.getRemainingMs();
        result = message::msgWaitForMultipleObjects(objects, waitAll,
                                                    remaining < 0 ? platform::sync::kInfinite
                                                                  : static_cast<uint32>(remaining));
        // Any other code, including a timeout or a failure, is the answer; input only turns the
        // loop again.
        if (result.code != inputArrived) return true;
    }
}

} // namespace

QvSync::QvSync() = default;

QvSync::~QvSync() = default;

void QvSync::_acquired() {}

void QvSync::setName(const QvString& name)
{
    std::lock_guard guard(_nameLock);
    _name = name;
}

QvString QvSync::getName() const
{
    std::lock_guard guard(_nameLock);
    return _name;
}

QvResult QvSync::makeEventName(const QvChar* name, int32 scope, QvString& out)
{
    // Example: "jobs" becomes "Local\JOBS" with scope 2, "Global\JOBS" with scope 3 and "JOBS"
    // with scope 1; any other scope keeps "jobs" as given.
    out = name != nullptr ? name : u"";
    if (scope < 1 || scope > 3) return QvResult(QvError::eNoError);
    out.toUpper();
    if (scope == 1) return QvResult(QvError::eNoError);
    const QvResult prefixed = out.prepend(scope == 2 ? u"Local\\" : u"Global\\");
    if (prefixed.failed()) {
        QvDebug::logMessage(3, nullptr, nullptr, u"Unexpected error in QvSync::makeEventName()");
        return QvResult::errorReturned(prefixed, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

std::u16string QvSync::_takeName(const QvChar* name, int32 scope)
{
    if (name == nullptr) return {};
    QvString stored;
    makeEventName(name, scope, stored);
    setName(stored);
    // The stored name is kept for the logs even for an unscoped name, but only scopes 1 to 3 give
    // the platform a kernel name.
    if (scope < 1 || scope > 3) return {};
    return std::u16string(stored.getText(), stored.getLength());
}

QvResult QvSync::waitForMany(QvSync* const* objects, uint32 count, uint32 ms, bool waitAll, bool pumpMessages,
                             uint32* index)
{
    // The count must lie in 1 to kMaximumWaitCount, the size of the fixed arrays below.
    if (objects == nullptr || count < 1 || count > kMaximumWaitCount) {
        return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    }
    // Copies of the handles keep the objects alive for the wait.
    std::array<Handle, kMaximumWaitCount> handles;
    std::array<KernelObject*, kMaximumWaitCount> kernelObjects{};
    for (uint32 i = 0; i < count; ++i) {
        if (objects[i] == nullptr || !objects[i]->_handle) {
            return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
        }
        handles[i] = objects[i]->_handle;
        kernelObjects[i] = handles[i].get();
    }
    const std::span<KernelObject* const> waitSet(kernelObjects.data(), count);

    WaitResult result;
    if (!pumpMessages) {
        result = platform::sync::waitForMultipleObjects(waitSet, waitAll, ms);
    } else if (!pumpedWait(waitSet, waitAll, ms, result)) {
        return QvResult::errorReturned(QvThreadError::eCanceled, QV_LOCATION);
    }

    using platform::sync::kWaitAbandoned0;
    using platform::sync::kWaitObject0;
    if (result.code == platform::sync::kWaitFailed) {
        return QvResult::errorReturned(
            QvResult::fromWin32Error(u"WaitForMultipleObjects", static_cast<int32>(result.error)), QV_LOCATION);
    }
    if (result.code == platform::sync::kWaitTimeout) return QvResult(QvError::eTimeout);

    int32 code;
    uint32 acquired;
    // Example: with count 3, a code of kWaitObject0 plus 2 gives index 2 and eNoError;
    // kWaitAbandoned0 plus 2 gives index 2 and eWaitAbandoned.
    if (result.code >= kWaitObject0 && result.code < kWaitObject0 + count) {
        code = QvError::eNoError;
        acquired = result.code - kWaitObject0;
    } else if (result.code >= kWaitAbandoned0 && result.code < kWaitAbandoned0 + count) {
        code = QvThreadError::eWaitAbandoned;
        acquired = result.code - kWaitAbandoned0;
    } else {
        return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    }
    if (index != nullptr) *index = acquired;
    // With waitAll every object was taken, so each one is told; otherwise only the object the
    // index names is told.
    if (waitAll) {
        for (uint32 i = 0; i < count; ++i) objects[i]->_acquired();
    } else {
        objects[acquired]->_acquired();
    }
    return QvResult(code);
}
