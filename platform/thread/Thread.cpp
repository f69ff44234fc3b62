#include "platform/thread/Thread.h"

#include "platform/sync/SyncCodes.h"
#include "platform/sync/ThreadRecord.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <openssl/crypto.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform::thread {

// Shared by the Thread object and its OS thread until the gate opens: the OS
// thread must not hold the object while suspended, so that closing the last
// handle of a never-resumed thread ends it.
struct Thread::StartGate
{
    enum class State { eClosed, eRun, eCancel };

    std::mutex lock;
    std::condition_variable changed;
    uint32_t serialNumber = 0;        // reserved by the creator
    bool launched = false;            // the OS thread was made (at once, or by a deferred resume)
    bool published = false;
    uint32_t threadId = 0;
    std::optional<int> pendingNice;   // set before the id was published: the thread applies it
    State state = State::eClosed;
    std::shared_ptr<Thread> runner;   // handed to the OS thread with eRun

    void open(State opened, std::shared_ptr<Thread> thread)
    {
        {
            std::lock_guard guard(lock);
            if (state != State::eClosed) return;
            state = opened;
            runner = std::move(thread);
        }
        changed.notify_all();
    }
};

namespace {

int currentNice()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : 0;
}

bool niceOffsetOf(int32_t priority, int& offset)
{
    switch (priority) {
    case kPriorityIdle: offset = 19; return true;
    case kPriorityLowest: offset = 10; return true;
    case kPriorityBelowNormal: offset = 5; return true;
    case kPriorityNormal: offset = 0; return true;
    case kPriorityAboveNormal: offset = -5; return true;
    case kPriorityHighest: offset = -10; return true;
    case kPriorityTimeCritical: offset = -20; return true;
    default: return false;
    }
}

} // namespace

std::shared_ptr<Thread> Thread::_make(Procedure procedure)
{
    auto thread = std::make_shared<Thread>(ConstructionKey{}, std::move(procedure));
    thread->_gate = std::make_shared<StartGate>();
    thread->_gate->serialNumber = sync::ThreadRecord::reserveSerialNumber();
    // A new thread starts with the nice value of the thread that makes it.
    thread->_startingNice = currentNice();
    return thread;
}

int Thread::_launch(const std::shared_ptr<StartGate>& gate)
{
    {
        std::lock_guard guard(gate->lock);
        gate->launched = true;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* gateForThread = new std::shared_ptr<StartGate>(gate);
    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, &Thread::_entry, gateForThread);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete gateForThread;
        {
            std::lock_guard guard(gate->lock);
            gate->launched = false;
            gate->runner.reset();
        }
        gate->changed.notify_all();
    }
    return error;
}

Thread::Creation Thread::createSuspended(Procedure procedure)
{
    std::shared_ptr<Thread> thread = _make(std::move(procedure));
    // The creator goes on at once: the new thread's id is waited for only when
    // it is first asked for (id()), by when the thread has mostly run.
    if (const int error = _launch(thread->_gate); error != 0) return {nullptr, error};
    thread->_launched = true;
    return {std::move(thread), 0};
}

std::shared_ptr<Thread> Thread::createDeferred(Procedure procedure)
{
    return _make(std::move(procedure));
}

uint32_t Thread::id() const
{
    if (const uint32_t known = _id.load(std::memory_order_acquire); known != 0) return known;
    std::unique_lock guard(_gate->lock);
    _gate->changed.wait(guard, [&] { return _gate->published || !_gate->launched; });
    if (!_gate->published) return 0;
    _id.store(_gate->threadId, std::memory_order_release);
    return _gate->threadId;
}

int Thread::creationError() const
{
    std::lock_guard guard(_stateLock);
    return _creationError;
}

Thread::Thread(ConstructionKey, Procedure procedure) : _procedure(std::move(procedure)) {}

Thread::~Thread()
{
    // Only a thread that never ran can get here with its OS thread alive.
    if (_gate) _gate->open(StartGate::State::eCancel, nullptr);
}

void* Thread::_entry(void* gateForThread)
{
    std::shared_ptr<StartGate> gate = std::move(*static_cast<std::shared_ptr<StartGate>*>(gateForThread));
    delete static_cast<std::shared_ptr<StartGate>*>(gateForThread);

    std::shared_ptr<Thread> self;
    {
        std::unique_lock guard(gate->lock);
        gate->threadId = sync::ThreadRecord::makeCurrent(gate->serialNumber).id();
        // Before the id is published, so that whoever learns the id sees the nice value.
        if (gate->pendingNice) setpriority(PRIO_PROCESS, static_cast<id_t>(gate->threadId), *gate->pendingNice);
        gate->published = true;
        gate->changed.notify_all();
        gate->changed.wait(guard, [&] { return gate->state != StartGate::State::eClosed; });
        self = std::move(gate->runner);
    }
    gate.reset();
    if (self) self->_runProcedure();
    return nullptr;
}

void Thread::_runProcedure()
{
    Procedure procedure = std::move(_procedure);
    const uint32_t exitCode = procedure ? procedure() : 0;
    // Released before the end is signalled, so that a waiter for the thread
    // finds what the procedure captured already let go.
    procedure = nullptr;
    // OpenSSL's per-thread state (error queue, random generators) would otherwise
    // be freed by a key destructor after the end is signalled, racing a joiner that
    // goes on to shut the library down.
    OPENSSL_thread_stop();
    sync::ThreadRecord::current().endThread();
    _end(exitCode);
}

void Thread::_end(uint32_t exitCode)
{
    std::lock_guard guard(_stateLock);
    if (_ended) return;
    _ended = true;
    _exitCode = exitCode;
    _wakeWaiters();
}

uint32_t Thread::resume()
{
    std::lock_guard guard(_stateLock);
    if (_suspendCount == 0) return 0;
    if (!_ended && !_launched) {
        // A deferred thread: its OS thread is made now and finds the gate open.
        _gate->open(StartGate::State::eRun, std::static_pointer_cast<Thread>(shared_from_this()));
        if (const int error = _launch(_gate); error != 0) {
            _creationError = error;
            _suspendCount = 0;
            _ended = true;
            _exitCode = static_cast<uint32_t>(error);
            _wakeWaiters();
            return kResumeFailed;
        }
        _launched = true;
    }
    _suspendCount = 0;
    if (!_ended) {
        _gate->open(StartGate::State::eRun, std::static_pointer_cast<Thread>(shared_from_this()));
    }
    return 1;
}

uint32_t Thread::exitCode() const
{
    std::lock_guard guard(_stateLock);
    return _exitCode;
}

uint32_t Thread::terminate(uint32_t exitCode)
{
    std::lock_guard guard(_stateLock);
    if (_ended) return sync::kErrorSuccess;
    _ended = true;
    _exitCode = exitCode;
    if (_suspendCount > 0) {
        _suspendCount = 0;
        _gate->open(StartGate::State::eCancel, nullptr);
    }
    _wakeWaiters();
    return sync::kErrorSuccess;
}

uint32_t Thread::setPriority(int32_t priority)
{
    int offset = 0;
    if (!niceOffsetOf(priority, offset)) return sync::kErrorInvalidParameter;

    std::lock_guard guard(_stateLock);
    _priority = priority;
    // While not ended, the OS thread exists and its id cannot have been reused.
    if (!_ended) {
        const int nice = std::clamp(_startingNice + offset, -20, 19);
        // A thread that has not published its id yet applies the value itself as
        // it begins, before its procedure can run: the caller does not wait for
        // the new thread to be scheduled.
        uint32_t threadId = 0;
        {
            std::lock_guard gateGuard(_gate->lock);
            if (_gate->published) {
                threadId = _gate->threadId;
            } else {
                _gate->pendingNice = nice;
            }
        }
        // EACCES/EPERM: raising the priority needs privileges; it stays recorded.
        if (threadId != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice);
    }
    return sync::kErrorSuccess;
}

int32_t Thread::priority() const
{
    std::lock_guard guard(_stateLock);
    return _priority;
}

bool Thread::_isSignalledFor(uint32_t) const
{
    return _ended;
}

bool Thread::_acquireFor(uint32_t)
{
    return false;
}

} // namespace platform::thread
