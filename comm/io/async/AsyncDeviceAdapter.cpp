/*
 * Bridges the device framework's synchronous read and write calls to a completion-based channel.
 * Opening reuses or obtains the channel, opens it, and builds a descriptor, a log tag, and one
 * notify task and queue notifiable per direction, all bound to the opening thread's queue. Each
 * read or write posts an operation over the cursor's window when none is pending, then tries to
 * take a completed one: while it runs the call answers eDeviceNotReady, and once done the cursor
 * moves by the byte count and the direction's notify task is scheduled. Each direction has at most
 * one pending operation.
 */
#include "comm/io/async/AsyncDeviceAdapter.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/async/DisabledAsyncProviderFactory.h"
#include "comm/logging/Log.h"
#include "comm/queues/QueuesService.h"
#include "comm/schedule/service/SchedulingService.h"
#include "comm/thread/service/ThreadServices.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::async {

namespace {

// Upper bound on the formatted log tag's length.
constexpr int32 kTagLimit = 256;

// The queue of the calling thread, where completions are handed in: 2000, or 2007.
int32 currentQueueId(int32& out)
{
    std::shared_ptr<comm::queues::QueuesService> queues;
    // The queue is looked up from the calling thread's services, so opening must run on the thread
    // whose queue should receive completions.
    const int32 code = comm::thread::service::getService(comm::thread::service::kQueuesService, nullptr, queues);
    if (qvFailed(code)) return code;
    out = queues->getQueueId();
    return QvError::eNoError;
}

// Where the cursor stands in the block (cursors count from their window's start).
template <class Cursor>
uint32 windowOffset(const Cursor& cursor, const QvMemBlock& block)
{
    // Pointer difference from the block's data: a cursor at data + 128 gives 128. The block must
    // be the one the cursor walks.
    return static_cast<uint32>(cursor.getCurrentPointer() - block.getData());
}

} // namespace

AsyncDeviceAdapter::AsyncDeviceAdapter(std::shared_ptr<ChannelSpecification> specification,
                                       std::shared_ptr<IAsyncChannel> channel)
    : AbstractIoDevice(u"AsyncDeviceAdapter::"), _channel(std::move(channel)),
      _specification(std::move(specification))
{
}

int32 AsyncDeviceAdapter::_openDevice()
{
    // Without a specification nothing is opened here, and the answer depends on a descriptor
    // already being set; after _closeDevice that gives eNotInitialized.
    int32 code = _specification ? _openChannel() : QvError::eNoError;
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_openDevice: failed to open an asynchronous channel");
        return code;
    }
    return _descriptor ? QvError::eNoError : QvError::eNotInitialized;
}

int32 AsyncDeviceAdapter::_openChannel()
{
    // A channel given at construction is reused; only otherwise is the current provider asked for
    // one.
    int32 code = _channel ? QvError::eNoError : openChannel(*_specification, _channel);
    // A provider that reports success but leaves the handle empty becomes eNullPointer before the
    // channel is touched.
    if (!qvFailed(code) && !_channel) code = QvError::eNullPointer;
    // An already open channel is not opened again.
    if (!qvFailed(code) && !_channel->isOpen()) code = _channel->open();
    int32 queueId = 0;
    if (!qvFailed(code)) code = currentQueueId(queueId);
    if (qvFailed(code)) return code;
    _descriptor = collect::makeSharedNoThrow<device::DeviceDescriptor>(_channel->id());
    if (!_descriptor) return QvError::eNoMemory;
    QvString tag;
    // The tag carries the descriptor text, so later log lines name the channel.
    tag.formatLimited(kTagLimit, u"AsyncDeviceAdapter[%s]::", _descriptor->text().getText());
    _tag = logging::SimpleTag(tag);
    _readNotifyTask = collect::makeSharedNoThrow<schedule::NotifyReadTask>(_descriptor);
    _writeNotifyTask = collect::makeSharedNoThrow<schedule::NotifyWriteTask>(_descriptor);
    using comm::schedule::queues::EnqueueTaskNotifiable;
    _readNotifiable = collect::makeSharedNoThrow<EnqueueTaskNotifiable>(queueId, _readNotifyTask);
    _writeNotifiable = collect::makeSharedNoThrow<EnqueueTaskNotifiable>(queueId, _writeNotifyTask);
    // The four allocations are checked together; any that succeeded stay set when this answers
    // eNoMemory.
    if (!_readNotifyTask || !_writeNotifyTask || !_readNotifiable || !_writeNotifiable) return QvError::eNoMemory;
    return QvError::eNoError;
}

int32 AsyncDeviceAdapter::_readChannel(QvMemWriter& writer)
{
    // A closed device answers eBadStatus before any operation is posted.
    if (!isOpen()) return QvError::eBadStatus;
    // A new read is posted only when none is pending; the same call then checks it, giving
    // eDeviceNotReady unless the provider has already completed it.
    if (!_pendingRead) {
        const int32 posted = _post(writer, _readNotifiable, &IAsyncChannel::postRead, _pendingRead,
                                   u"_postRead: failed to post a new read operation");
        if (qvFailed(posted)) return posted;
    }
    uint32 bytes = 0;
    const int32 code =
        _takeCompleted(_pendingRead, _readState, writer.getAvailable(), bytes, u"read: pending operation failed");
    // Any answer other than eNoError, eDeviceNotReady included, leaves the writer where it was.
    if (code != QvError::eNoError) return code;
    writer.advance(bytes);
    // The notify task is scheduled, when it can be, so the read schedule runs this device again.
    _scheduleNotify(_readNotifyTask);
    return QvError::eNoError;
}

int32 AsyncDeviceAdapter::_writeChannel(QvMemReader& reader)
{
    if (!isOpen()) return QvError::eBadStatus;
    // Mirrors the read path: one pending write at a time over the reader's remaining bytes.
    if (!_pendingWrite) {
        const int32 posted = _post(reader, _writeNotifiable, &IAsyncChannel::postWrite, _pendingWrite,
                                   u"_postWrite: failed to post a new write operation");
        if (qvFailed(posted)) return posted;
    }
    uint32 bytes = 0;
    const int32 code =
        _takeCompleted(_pendingWrite, _writeState, reader.getAvailable(), bytes, u"write: pending operation failed");
    if (code != QvError::eNoError) return code;
    // skip consumes the bytes the provider reports as sent.
    reader.skip(bytes);
    _scheduleNotify(_writeNotifyTask);
    return QvError::eNoError;
}

template <class Cursor>
int32 AsyncDeviceAdapter::_post(const Cursor& cursor, const std::shared_ptr<notify::INotifiable>& notifiable,
                                int32 (IAsyncChannel::*post)(const std::shared_ptr<DataOperation>&),
                                std::shared_ptr<DataOperation>& pending, const QvChar* failedText)
{
    // Stays eBadParameter when the cursor has no block or no bytes available, so nothing is posted
    // then.
    int32 code = QvError::eBadParameter;
    std::shared_ptr<DataOperation> operation;
    if (cursor.getBlock() && cursor.getAvailable() > 0) {
        // The window starts at the cursor and spans its available bytes: a writer 100 bytes into a
        // 4096-byte block with 3996 available gives start 100 and length 3996.
        operation = collect::makeSharedNoThrow<DataOperation>(cursor.getBlock(), windowOffset(cursor, *cursor.getBlock()),
                                                              cursor.getAvailable());
        code = operation ? operation->setNotifiable(notifiable) : QvError::eNoMemory;
    }
    // The member pointer selects postRead or postWrite, so both directions share this body.
    if (!qvFailed(code)) code = ((*_channel).*post)(operation);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, failedText);
        return code;
    }
    // pending is set only after the channel accepted the post; on failure it stays empty and the
    // next call posts again.
    pending = std::move(operation);
    return QvError::eNoError;
}

int32 AsyncDeviceAdapter::_takeCompleted(std::shared_ptr<DataOperation>& pending, int32& state, uint32 room,
                                         uint32& bytes, const QvChar* failedText)
{
    // pending is non-null here because both callers post first when it is empty and return if that
    // fails.
    if (!pending->isComplete()) return QvDeviceError::eDeviceNotReady;
    const std::shared_ptr<DataOperation> operation = std::move(pending);
    // pending is cleared before the outcome is read, so the next call posts a fresh operation
    // whatever this one's result.
    pending.reset();
    int32 code = operation->result();
    bytes = operation->bytesTransferred();
    // A provider that reports more bytes than the window held is not believed.
    if (!qvFailed(code) && bytes > room) code = QvError::eIOError;
    if (qvFailed(code)) {
        // Only the direction whose state was passed in is marked closed.
        state = kClosed;
        logging::logResult(code, 2, _tag, failedText);
    }
    return code;
}

void AsyncDeviceAdapter::_scheduleNotify(const std::shared_ptr<schedule::NotifyIoTask>& task)
{
    // A task that cannot be scheduled now is skipped, not queued.
    if (task && task->canSchedule()) comm::schedule::service::scheduleTask(task);
}

int32 AsyncDeviceAdapter::shutdownRead()
{
    // The base shutdown runs first and its answer is not used; the returned code is the channel's
    // alone.
    AbstractIoDevice::shutdownRead();
    const int32 code = _channel ? _channel->shutdownRead() : QvError::eNoError;
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"shutdownRead: failed to shutdown the read side of the channel");
    return code;
}

int32 AsyncDeviceAdapter::shutdownWrite()
{
    AbstractIoDevice::shutdownWrite();
    const int32 code = _channel ? _channel->shutdownWrite() : QvError::eNoError;
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"shutdownWrite: failed to shutdown the write side of the channel");
    }
    return code;
}

int32 AsyncDeviceAdapter::_closeDevice()
{
    // The descriptor is dropped before the close, so copyDescriptor hands out nothing from here
    // on, even if the close fails.
    _descriptor.reset();
    // An absent or already closed channel counts as closed without error.
    const int32 code = (_channel && _channel->isOpen()) ? _channel->close() : QvError::eNoError;
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"close: failed to close the channel cleanly");
    return code;
}

} // namespace comm::io::async
