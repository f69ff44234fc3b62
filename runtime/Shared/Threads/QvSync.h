#pragma once
// The base of the runtime's kernel synchronisation objects (events, mutexes,
// semaphores, conditions, threads): a kernel handle and a name used for the
// kernel object and in log and assertion texts. waitForMany waits on several
// of them at once, optionally pumping the thread's messages meanwhile.
//
// Names have a scope (the int argument of every named constructor):
//   0  the name as given; the kernel object is unnamed
//   1  the name upper-cased, used as kernel name
//   2  "Local\" + the name upper-cased, used as kernel name
//   3  "Global\" + the name upper-cased, used as kernel name
// Scopes outside 1..3 behave as 0. Named objects live in this process only:
// the security selector of the constructors makes nothing openable by other
// users and has no effect.

#include <memory>
#include <mutex>
#include <string>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace platform::sync {
class KernelObject;
}

class QvSync
{
public:
    // The kernel handle: the object stays alive while a handle to it exists.
    using Handle = std::shared_ptr<platform::sync::KernelObject>;

    // Most objects one waitForMany accepts (one place of the 64 is kept for the
    // message queue of a pumped wait).
    static constexpr uint32 kMaximumWaitCount = 63;
    // A time-out that never ends.
    static constexpr uint32 kInfinite = 0xFFFFFFFF;

    QvSync(const QvSync&) = delete;
    QvSync& operator=(const QvSync&) = delete;
    virtual ~QvSync();

    // Replaces the name.
    virtual void setName(const QvString& name);
    // A copy: a thread may rename itself while others read its name.
    QvString getName() const;

    // Null when the kernel object could not be made (or an event was closed).
    const Handle& getHandle() const { return _handle; }

    // The stored name for a name and scope (table above). A failure to put the
    // prefix in front is logged at level 3 and answered; out keeps the name then.
    static QvResult makeEventName(const QvChar* name, int32 scope, QvString& out);

    // Waits for any (or, with waitAll, every) one of count objects, up to ms
    // (kInfinite: no limit). Answers:
    //   eNoError        object *index acquired (waitAll: all of them, *index 0);
    //                   _acquired ran on the acquired objects;
    //   eWaitAbandoned  the same, and the acquired mutex *index had been abandoned;
    //   eTimeout        nothing was acquired in time;
    //   eCanceled       (pumped only) WM_QUIT is queued; it stays in the queue;
    //   ePreconditionFailed  null array or count outside 1..63;
    //   eNullPointer    a null entry or an entry without handle;
    //   the Win32 error result of "WaitForMultipleObjects" for a failed wait.
    // With pumpMessages, messages other than WM_QUIT that arrive meanwhile are
    // taken from the calling thread's queue and dispatched, one per turn.
    // index may be null.
    static QvResult waitForMany(QvSync* const* objects, uint32 count, uint32 ms, bool waitAll, bool pumpMessages,
                                uint32* index);

protected:
    QvSync();

    // Called after a wait acquired the object; only a mutex records anything.
    virtual void _acquired();

    // Stores the name for the scope (when a name is given) and answers the
    // kernel object's name: empty for no name or scope 0.
    std::u16string _takeName(const QvChar* name, int32 scope);

    Handle _handle;

private:
    mutable std::mutex _nameLock;
    QvString _name;   // guarded by _nameLock
};
