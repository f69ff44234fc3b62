/*
 * Runs the bottom component of an io stack: the device, its two buffers and four scheduled tasks.
 * open (or an IoAttach event) builds the tasks. Each callback (read, write, drivePush, drivePull)
 * does a bounded amount of work and turns any failure into an outbound event instead of a return
 * code. It then calls _scheduleTasks, which re-queues each task whose can* predicate now holds.
 * _pullWanted, the four task pointers and _deviceTag are the shared state; the tag follows open,
 * close and rebind.
 */
#include "comm/io/stack/DeviceStack.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/stack/IoStack.h"
#include "comm/logging/Log.h"
#include "comm/schedule/service/SchedulingService.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::stack {

namespace cs = comm::stack;
using comm::schedule::service::scheduleTask;
using schedule::kDriveTask;
using schedule::kMonitorTask;
using schedule::kUnmonitorTask;

namespace {

// A 12002 answer means nothing to do now: not a failure.
int32 ignoreNotReady(int32 code)
{
    // Every other code, success included, passes through unchanged.
    return code == QvDeviceError::eDeviceNotReady ? QvError::eNoError : code;
}

} // namespace

DeviceStack::DeviceStack(device::DevicePtr device) : AbstractAtomicStack(u"DeviceStack"), _device(std::move(device))
{
    // The device may still be closed here, so the tag starts as "DeviceStack[]".
    _refreshTag();
}

DeviceStack::~DeviceStack()
{
    // close returns at once when the device is absent or already closed, so destroying an unopened
    // stack is harmless.
    close();
}

std::shared_ptr<DeviceStack> DeviceStack::_selfStack() const
{
    // The downcast is unchecked: self() is taken to be this very object.
    return std::static_pointer_cast<DeviceStack>(self());
}

std::shared_ptr<IoStack> DeviceStack::_owner() const
{
    // The owner is held weakly; an expired owner, or one that is not an IoStack, yields null.
    return std::dynamic_pointer_cast<IoStack>(getStackId().owner.lock());
}

int32 DeviceStack::_ownerState() const
{
    const std::shared_ptr<IoStack> owner = _owner();
    // Without an owner the state counts as active, so isSettled answers false.
    return owner ? owner->getState() : IoStack::kActive;
}

bool DeviceStack::isSettled() const
{
    const int32 state = _ownerState();
    // Only the plain shutting-down state waits for both buffers to empty; the other two settle
    // even with bytes still buffered.
    return state == IoStack::kDeviceShuttingDown || state == IoStack::kClosed ||
           (state == IoStack::kShuttingDown && isDrained());
}

bool DeviceStack::isDrained() const
{
    // A missing device, or a missing buffer, counts as drained.
    if (!_device) return true;
    const device::DeviceBuffer* input = _device->inputBuffer();
    const device::DeviceBuffer* output = _device->outputBuffer();
    return (!input || input->isEmpty()) && (!output || output->isEmpty());
}

int32 DeviceStack::open(const std::shared_ptr<IComponentIoStack>&)
{
    if (!_device) return QvError::ePreconditionFailed;
    if (!_device->isOpen()) {
        const int32 code = _device->open();
        if (qvFailed(code)) return code;
    }
    // Checked again because open can report success while the device remains closed.
    if (!_device->isOpen()) return QvError::ePreconditionFailed;
    // The tag is refreshed before the tasks are set up, so their failure logs carry the descriptor
    // text.
    _refreshTag();
    const int32 code = _setupTasks();
    if (qvFailed(code)) {
        logging::logResult(code, 3, _deviceTag, u"open: failed to setup tasks");
        // Releases whatever tasks were created before the failure.
        close();
        return code;
    }
    return QvError::eNoError;
}

int32 DeviceStack::close()
{
    if (!isOpen()) return QvError::eNoError;
    // Tasks go first, so no drive task stays queued against a device that is being closed.
    _releaseTasks();
    _device->shutdownRead();
    _device->shutdownWrite();
    const int32 code = _device->close();
    // The device is closed now, so the descriptor part of the tag becomes empty.
    _refreshTag();
    return code;
}

int32 DeviceStack::timeout()
{
    logging::log(2, _deviceTag, u"timeout: stack received a timeout");
    // The timeout is reported to the owner as an event; the call itself always succeeds.
    _raiseOutbound(cs::ErrorEvent(QvError::eTimeout));
    return QvError::eNoError;
}

device::DeviceKeys DeviceStack::getKeys() const
{
    return _device ? _device->getKeys() : device::DeviceKeys{};
}

void DeviceStack::copyDescriptor(device::DescriptorPtr& out) const
{
    out.reset();
    if (_device) _device->copyDescriptor(out);
}

bool DeviceStack::isOpen() const
{
    return _device && _device->isOpen();
}

int32 DeviceStack::forward(std::shared_ptr<QvMemStore> block)
{
    device::DeviceBuffer* input = _device ? _device->inputBuffer() : nullptr;
    // _scheduleTasks runs even after a failed append; after a good one it is what queues the push
    // task for the new block.
    const int32 code = input ? input->append(std::move(block)) : QvError::ePreconditionFailed;
    if (qvFailed(code)) logging::logResult(code, 3, _deviceTag, u"forward: failed to append to the input buffer");
    _scheduleTasks();
    return code;
}

bool DeviceStack::canRead() const
{
    const device::DeviceBuffer* input = _device ? _device->inputBuffer() : nullptr;
    // A full input buffer stops reads, which is the back-pressure from a slow stack above.
    return input && _device->isReadable() && !input->isFull();
}

bool DeviceStack::canWrite() const
{
    const device::DeviceBuffer* output = _device ? _device->outputBuffer() : nullptr;
    return output && _device->isWritable() && !output->isEmpty();
}

bool DeviceStack::canPush() const
{
    const device::DeviceBuffer* input = _device ? _device->inputBuffer() : nullptr;
    // Push and pull are refused once the device is closed, while read and write depend only on the
    // device's own readiness.
    return isOpen() && input && !input->isEmpty();
}

bool DeviceStack::canPull() const
{
    const device::DeviceBuffer* output = _device ? _device->outputBuffer() : nullptr;
    // A pull waits until the output buffer is fully written, so at most one pulled batch is
    // buffered at a time.
    return isOpen() && _pullWanted && output && output->isEmpty();
}

int32 DeviceStack::getPriority() const
{
    const std::shared_ptr<IoStack> owner = _owner();
    return owner ? owner->getPriority() : IoStack::kDefaultPriority;
}

int32 DeviceStack::read()
{
    // Only priority 10 (the highest) reads more than once per call: up to five times, stopping
    // early on a full buffer or any non-success code.
    const int32 reads = getPriority() > 9 ? kHighPriorityReads : 1;
    int32 code = QvError::eNoError;
    for (int32 done = 0; done < reads && canRead(); ++done) {
        code = _device->read();
        if (code != QvError::eNoError) break;
    }
    code = ignoreNotReady(code);
    if (qvFailed(code)) {
        // Whether the read task was released only decides an extra log line.
        const bool released = !qvFailed(_releaseDeviceTask(_readTask));
        _device->shutdownRead();
        _endDirection(code, released, u"read: unable to release the read task.", u"read: input shutdown by peer");
    }
    _scheduleTasks();
    // Failures have been turned into events above, so the scheduler always sees success.
    return QvError::eNoError;
}

int32 DeviceStack::write()
{
    device::DeviceBuffer* output = _device ? _device->outputBuffer() : nullptr;
    if (!output) return QvError::ePreconditionFailed;
    // At top priority the number of writes is the block count taken at the start: three queued
    // blocks allow up to three writes.
    const uint32 writes = getPriority() > 9 ? output->blockCount() : 1;
    int32 code = QvError::eNoError;
    for (uint32 done = 0; done < writes && canWrite(); ++done) {
        code = _device->write();
        if (code != QvError::eNoError) break;
    }
    code = ignoreNotReady(code);
    if (qvFailed(code)) {
        const bool released = !qvFailed(_releaseDeviceTask(_writeTask));
        _device->shutdownWrite();
        // Bytes still queued for a write side that has failed are discarded.
        output->clear();
        _endDirection(code, released, u"write: unable to release the write task.", u"write: output stream was closed");
    } else if (isSettled()) {
        _raiseOutbound(cs::ShutdownEvent());
    }
    _scheduleTasks();
    return QvError::eNoError;
}

void DeviceStack::_endDirection(int32 code, bool released, const QvChar* releaseFailed, const QvChar* peerClosed)
{
    if (!released) logging::log(2, _deviceTag, releaseFailed);
    if (code == QvDeviceError::eDeviceShutdown) {
        // A peer shutdown is an expected end, logged at the quietest level.
        logging::log(1, _deviceTag, peerClosed);
        _raiseOutbound(cs::ShutdownEvent());
    } else {
        _raiseOutbound(cs::ErrorEvent(code));
    }
}

int32 DeviceStack::drivePush()
{
    int32 code = QvError::eNoError;
    if (canPush()) {
        device::DeviceBuffer::Blocks blocks;
        // takeAll empties the input buffer; packet building stops at the first failure and nothing
        // from that batch is pushed.
        code = _device->inputBuffer()->takeAll(blocks);
        cs::PacketList packets;
        for (auto& block : blocks) {
            if (qvFailed(code)) break;
            code = cs::appendPacket(packets, std::move(block));
        }
        if (!qvFailed(code) && getTarget() && !packets.empty()) code = _pushTarget(packets);
        if (!qvFailed(code) && isSettled()) _raiseOutbound(cs::ShutdownEvent());
    }
    if (qvFailed(code)) {
        logging::logResult(code, 3, _deviceTag, u"drivePush: failed to push packets from device buffer");
        // The owner sees eIOError; the original code only reaches the log.
        _raiseOutbound(cs::ErrorEvent(QvError::eIOError));
    }
    _scheduleTasks();
    return QvError::eNoError;
}

int32 DeviceStack::drivePull()
{
    int32 code = QvError::eNoError;
    if (canPull()) {
        cs::PacketList packets;
        // A notification raised by the stack above during its pull asks for
        // another pull: it sets the flag again.
        _pullWanted = false;
        if (getTarget()) code = _pullTarget(packets);
        // The flag is set again when the pull failed, the write side is shut, or packets arrived:
        // another pull may find more. An empty, successful pull on a writable device leaves it
        // cleared until the stack above raises an event.
        if (qvFailed(code) || !_device->isWritable() || !packets.empty()) _pullWanted = true;
        // Packets pulled while the write side is shut could not be sent: the
        // connection is ending, and they are dropped.
        if (!qvFailed(code) && _device->isWritable() && !packets.empty()) {
            device::DeviceBuffer::Blocks blocks;
            for (const cs::PacketPtr& packet : packets) {
                std::shared_ptr<QvMemStore> block;
                // Null packets leave block empty, and empty blocks are skipped rather than
                // appended.
                if (packet) code = cs::packetWireBytes(*packet, block);
                if (qvFailed(code)) break;
                if (block && block->getSize() > 0) blocks.push_back(std::move(block));
            }
            if (!qvFailed(code) && !blocks.empty()) code = _device->outputBuffer()->appendAll(blocks);
        }
        if (!qvFailed(code) && isSettled()) _raiseOutbound(cs::ShutdownEvent());
    }
    if (qvFailed(code)) {
        logging::logResult(code, 3, _deviceTag, u"drivePull: failed to pull packets into device buffer");
        _raiseOutbound(cs::ErrorEvent(QvError::eIOError));
    }
    _scheduleTasks();
    return QvError::eNoError;
}

void DeviceStack::handleInbound(const cs::IStackEvent& event)
{
    // While closed every inbound event is dropped, including attach and rebind.
    if (!isOpen()) return;
    switch (event.type()) {
    case cs::kNotifyEvent:
    case cs::kShutdownEvent:
        // Both events mean the stack above may have packets to hand down, so a pull is requested.
        _pullWanted = true;
        _scheduleTasks();
        break;
    case cs::kDetachEvent: {
        // The cast relies on the event's type tag matching its class.
        const int32 status = static_cast<const cs::DetachEvent&>(event).status();
        if (qvFailed(status)) {
            logging::logResult(status, 1, _deviceTag, u"close: closing device stack");
        } else {
            logging::log(1, _deviceTag, u"close: closing device stack");
        }
        close();
        break;
    }
    case cs::kIoAttachEvent: _handleAttach(); break;
    case cs::kIoDetachEvent:
        // Unlike close, this keeps the device open; a later IoAttach builds the tasks again.
        _releaseTasks();
        _device->detach();
        break;
    case cs::kRebindEvent: _handleRebind(static_cast<const cs::RebindEvent&>(event)); break;
    default: logging::log(2, _deviceTag, u"handleInbound: spurious event: %d", event.type()); break;
    }
}

void DeviceStack::handleOutbound(const cs::IStackEvent& event)
{
    logging::log(2, _deviceTag, u"handleOutbound: spurious event: %d", event.type());
}

void DeviceStack::_handleAttach()
{
    // Tasks come first; when they cannot be built the device is left unattached.
    int32 code = _setupTasks();
    if (qvFailed(code)) {
        logging::logResult(code, 3, _deviceTag, u"_handleAttach: failed to set up tasks ");
        _raiseOutbound(cs::ErrorEvent(code));
        return;
    }
    code = _device->attach();
    if (qvFailed(code)) {
        logging::logResult(code, 3, _deviceTag, u"_handleAttach: failed to attach the device ");
        _raiseOutbound(cs::ErrorEvent(code));
    }
}

void DeviceStack::_handleRebind(const cs::RebindEvent& event)
{
    const int32 code = _device->rebind(event.descriptor());
    if (qvFailed(code)) {
        logging::logResult(code, 3, _deviceTag, u"_handleRebind: failed to rebind the device");
        _raiseOutbound(cs::ErrorEvent(code));
    }
    // Refreshed even after a failed rebind, so the tag always names the device's current
    // descriptor.
    _refreshTag();
}

int32 DeviceStack::_setupTasks()
{
    const std::shared_ptr<DeviceStack> self = _selfStack();
    std::shared_ptr<device::DeviceDescriptor> descriptor;
    copyDescriptor(descriptor);
    // Tasks hold the stack only weakly, so a queued task never keeps a closed stack alive.
    const std::weak_ptr<schedule::IDeviceDriver> driver = self;
    if (!_readTask) {
        // Each device direction gets a monitor task, queued once and not kept, and a drive task
        // kept for requeueing. The null checks let open and a later attach each create only what
        // is missing.
        auto monitor = collect::makeSharedNoThrow<schedule::ReadTask>(kMonitorTask, driver, descriptor);
        if (!monitor) return QvError::eNoMemory;
        const int32 code = scheduleTask(monitor);
        if (qvFailed(code)) return code;
        _readTask = collect::makeSharedNoThrow<schedule::ReadTask>(kDriveTask, driver, descriptor);
        if (!_readTask) return QvError::eNoMemory;
    }
    if (!_writeTask) {
        auto monitor = collect::makeSharedNoThrow<schedule::WriteTask>(kMonitorTask, driver, descriptor);
        if (!monitor) return QvError::eNoMemory;
        const int32 code = scheduleTask(monitor);
        if (qvFailed(code)) return code;
        _writeTask = collect::makeSharedNoThrow<schedule::WriteTask>(kDriveTask, driver, descriptor);
        if (!_writeTask) return QvError::eNoMemory;
    }
    if (!_pushTask) {
        _pushTask = collect::makeSharedNoThrow<schedule::PushTask>(std::weak_ptr<schedule::IPushDriver>(self));
        if (!_pushTask) return QvError::eNoMemory;
    }
    if (!_pullTask) {
        _pullTask = collect::makeSharedNoThrow<schedule::PullTask>(
            kDriveTask, std::static_pointer_cast<schedule::IPullDriver>(self));
        if (!_pullTask) return QvError::eNoMemory;
    }
    // Queues at once any task whose work is already possible, such as bytes already buffered.
    _scheduleTasks();
    return QvError::eNoError;
}

void DeviceStack::_scheduleTasks()
{
    int32 first = QvError::eNoError;
    const auto tryTask = [&first](bool ready, const std::shared_ptr<schedule::AbstractIoTask>& task) {
        // A task that is absent, has no work, or refuses scheduling is skipped; only the first
        // scheduling failure is kept, for a single log line.
        if (!ready || !task || !task->canSchedule()) return;
        const int32 code = scheduleTask(task);
        if (qvFailed(code) && !qvFailed(first)) first = code;
    };
    tryTask(canRead(), _readTask);
    tryTask(canWrite(), _writeTask);
    tryTask(canPush(), _pushTask);
    tryTask(canPull(), _pullTask);
    if (qvFailed(first)) logging::logResult(first, 3, _deviceTag, u"_scheduleTasks: failed to schedule one or more tasks");
}

template <class Task>
int32 DeviceStack::_releaseDeviceTask(std::shared_ptr<Task>& drive)
{
    if (!drive) return QvError::eNoError;
    // The unmonitor task carries the drive task's descriptor and no driver. The drive task is
    // cancelled and dropped only after that is queued, so a failure leaves it held.
    auto unmonitor =
        collect::makeSharedNoThrow<Task>(kUnmonitorTask, std::weak_ptr<schedule::IDeviceDriver>(), drive->descriptor());
    if (!unmonitor) return QvError::eNoMemory;
    const int32 code = scheduleTask(unmonitor);
    if (qvFailed(code)) return code;
    drive->cancel();
    drive.reset();
    return QvError::eNoError;
}

int32 DeviceStack::_releaseTasks()
{
    int32 code = _releaseDeviceTask(_readTask);
    // The write side is released even when the read side failed; the first failure is the one
    // returned.
    const int32 written = _releaseDeviceTask(_writeTask);
    if (!qvFailed(code)) code = written;
    // Push and pull tasks need no unmonitor step: they are cancelled and dropped unconditionally.
    for (const auto& task : {std::static_pointer_cast<schedule::AbstractIoTask>(_pushTask),
                             std::static_pointer_cast<schedule::AbstractIoTask>(_pullTask)}) {
        if (task) task->cancel();
    }
    _pushTask.reset();
    _pullTask.reset();
    if (qvFailed(code)) logging::logResult(code, 3, _deviceTag, u"_releaseTasks: failed to cancel and release all tasks");
    return code;
}

void DeviceStack::_raiseOutbound(const cs::IStackEvent& event) const
{
    cs::forwardOutbound(getStackId(), event);
}

void DeviceStack::_refreshTag()
{
    QvString text;
    device::DescriptorPtr descriptor;
    if (isOpen()) copyDescriptor(descriptor);
    // The text is cut at kTagLimit characters; without an open device the brackets are empty.
    text.formatLimited(kTagLimit, u"%s[%s]", name().getText(), descriptor ? descriptor->text().getText() : u"");
    _deviceTag = logging::SimpleTag(text);
}

} // namespace comm::io::stack
