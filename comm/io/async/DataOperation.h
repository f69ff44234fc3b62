#pragma once
// One asynchronous read or write: the provider completes it on its own thread
// with a byte count or a failure, the io thread reads the outcome. Every access
// takes the operation's lock; the notifiable is told after the lock is let go.

#include <memory>

#include "comm/notify/INotifiable.h"
#include "comm/thread/Lockable.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Threads/QvMutex.h"

namespace comm::io::async {

class DataOperation
{
public:
    // Over length bytes of the block from the start offset (0: to its end).
    DataOperation(std::shared_ptr<QvMemBlock> block, uint32 start, uint32 length = 0);
    DataOperation(const DataOperation&) = delete;
    DataOperation& operator=(const DataOperation&) = delete;

    // 2005 for none, 2009 when one is set; else 2000.
    int32 setNotifiable(std::shared_ptr<notify::INotifiable> notifiable);
    // Completes with success and the bytes moved; 2035 when already complete
    // (the notifiable is not told again).
    int32 complete(uint32 bytes);
    // Completes with the failure code; 2035 when already complete.
    int32 fail(int32 code);
    // fail(2028).
    int32 cancel() { return fail(QvError::eUserCanceled); }
    bool isComplete() const;
    // 2013 until complete.
    int32 result() const;
    // 0 unless completed with success.
    uint32 bytesTransferred() const;
    // The window from the start offset: a writer for a read, a reader for a write.
    QvMemWriter writer() const { return QvMemWriter(_block, _start, _end); }
    QvMemReader reader() const { return QvMemReader(_block, _start, _end); }
    uint32 length() const { return _end - _start; }

private:
    int32 _complete(int32 result, uint32 bytes);

    std::shared_ptr<notify::INotifiable> _notifiable;
    bool _completed = false;
    int32 _result = QvError::eIncomplete;
    mutable comm::thread::Lockable<QvMutex> _lock{u"DataOperation::Lock"};
    const std::shared_ptr<QvMemBlock> _block;
    const uint32 _start;
    const uint32 _end;
    uint32 _bytes = 0;
};

} // namespace comm::io::async
