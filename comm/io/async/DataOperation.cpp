/*
 * Keeps one operation's completion state behind a lock shared by the provider's completing thread
 * and the io thread that reads the outcome. _complete records the result once under the lock, then
 * tells the notifiable outside it.
 */
#include "comm/io/async/DataOperation.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::async {

namespace {

// Holds the operation's lock for a scope.
class OperationLock
{
public:
    // Locks on construction and unlocks on destruction, so every early return inside a locked
    // scope still releases the lock.
    explicit OperationLock(comm::thread::ILockable& lock) : _lock(lock) { _lock.lock(); }
    ~OperationLock() { _lock.unlock(); }
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

private:
    comm::thread::ILockable& _lock;
};

} // namespace

DataOperation::DataOperation(std::shared_ptr<QvMemBlock> block, uint32 start, uint32 length)
    : _block(std::move(block)), _start(start),
      _end(length != 0 ? start + length : (_block ? std::max(_block->getSize(), start) : start))
{
}

int32 DataOperation::setNotifiable(std::shared_ptr<notify::INotifiable> notifiable)
{
    if (!notifiable) return QvError::eBadParameter;
    OperationLock held(_lock);
    if (_notifiable) return QvError::eExists;
    _notifiable = std::move(notifiable);
    return QvError::eNoError;
}

int32 DataOperation::complete(uint32 bytes)
{
    return _complete(QvError::eNoError, bytes);
}

int32 DataOperation::fail(int32 code)
{
    return _complete(code, 0);
}

int32 DataOperation::_complete(int32 result, uint32 bytes)
{
    std::shared_ptr<notify::INotifiable> notifiable;
    {
        OperationLock held(_lock);
        // Only the first completion counts; later ones change nothing and notify nobody.
        if (_completed) return QvError::eBadState;
        _completed = true;
        _result = result;
        // A failure always reports 0 bytes, whatever count was passed.
        _bytes = qvFailed(result) ? 0 : bytes;
        notifiable = _notifiable;
    }
    // The notifiable was copied under the lock and is called after release, so notify does not run
    // while this operation's lock is held.
    if (notifiable) notifiable->notify();
    return QvError::eNoError;
}

bool DataOperation::isComplete() const
{
    OperationLock held(_lock);
    return _completed;
}

int32 DataOperation::result() const
{
    OperationLock held(_lock);
    return _result;
}

uint32 DataOperation::bytesTransferred() const
{
    OperationLock held(_lock);
    return _bytes;
}

} // namespace comm::io::async
