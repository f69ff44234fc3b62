#pragma once
// The bottom component of every io stack: it owns the io device and moves bytes
// between the device's buffers and the stack above as packets, never blocking.
// Four io tasks do the work on the thread's io schedules: ReadTask (device to
// input buffer), PushTask (input buffer up the stack), PullTask (stack down
// into the output buffer) and WriteTask (output buffer to device). Failures
// reach the owning io stack as events: the device's 12001 as a ShutdownEvent,
// anything else but 12002 as an ErrorEvent. Lives on its io stack's thread.

#include <memory>

#include "comm/io/device/IIoDevice.h"
#include "comm/io/schedule/IIoDrivers.h"
#include "comm/io/schedule/IoTasks.h"
#include "comm/io/stack/IIoStackComponent.h"
#include "comm/stack/AbstractAtomicStack.h"

namespace comm::io::stack {

class IoStack;

class DeviceStack final : public comm::stack::AbstractAtomicStack<IIoStackComponent>,
                          public schedule::IDeviceDriver,
                          public schedule::IPushDriver,
                          public schedule::IPullDriver
{
public:
    static constexpr int32 kHighPriorityReads = 5;
    static constexpr int32 kTagLimit = 256;

    explicit DeviceStack(device::DevicePtr device);
    // Closes the device.
    ~DeviceStack() override;

    // The owning io stack is closing down (3, 4) or shutting down and this is drained.
    bool isSettled() const override;
    // Both device buffers are empty.
    bool isDrained() const override;
    // 2021 without a device; the device's open failure; 2021 when it stays
    // closed; else the tasks are set up (a failure closes and is answered).
    int32 open(const std::shared_ptr<IComponentIoStack>& ioStack = nullptr) override;
    // When open: releases the tasks, shuts both sides and closes the device.
    int32 close() override;
    // Raises an ErrorEvent 2024.
    int32 timeout() override;

    device::DeviceKeys getKeys() const;
    void copyDescriptor(device::DescriptorPtr& out) const;
    bool isOpen() const;
    // Appends the block to the input buffer as if read from the device.
    int32 forward(std::shared_ptr<QvMemStore> block);
    const device::DevicePtr& getDevice() const { return _device; }
    bool isPullWanted() const { return _pullWanted; }

    bool canRead() const override;
    bool canWrite() const override;
    int32 read() override;
    int32 write() override;
    bool canPush() const override;
    int32 drivePush() override;
    // The owning io stack's priority, 5 without one.
    int32 getPriority() const override;
    int64 getSessionId() const override { return getStackId().session; }
    bool canPull() const override;
    int32 drivePull() override;

    // Up to the stack above, and from it.
    int32 push(comm::stack::PacketList& packets) override { return _pushTarget(packets); }
    int32 pull(comm::stack::PacketList& packets) override { return _pullTarget(packets); }
    // "DeviceStack[<descriptor>]" (the descriptor's text while open).
    const logging::ILogPrefix& getLogTag() const override { return _deviceTag; }
    void handleInbound(const comm::stack::IStackEvent& event) override;
    void handleOutbound(const comm::stack::IStackEvent& event) override;

    // The drive tasks (null before setup and after release).
    const std::shared_ptr<schedule::ReadTask>& readTask() const { return _readTask; }
    const std::shared_ptr<schedule::WriteTask>& writeTask() const { return _writeTask; }
    const std::shared_ptr<schedule::PushTask>& pushTask() const { return _pushTask; }
    const std::shared_ptr<schedule::PullTask>& pullTask() const { return _pullTask; }

private:
    std::shared_ptr<DeviceStack> _selfStack() const;
    std::shared_ptr<IoStack> _owner() const;
    int32 _ownerState() const;
    int32 _setupTasks();
    void _scheduleTasks();
    template <class Task>
    int32 _releaseDeviceTask(std::shared_ptr<Task>& drive);
    int32 _releaseTasks();
    // After a failed read or write: 12001 becomes a ShutdownEvent, anything
    // else an ErrorEvent with the code.
    void _endDirection(int32 code, bool released, const QvChar* releaseFailed, const QvChar* peerClosed);
    void _handleAttach();
    void _handleRebind(const comm::stack::RebindEvent& event);
    void _raiseOutbound(const comm::stack::IStackEvent& event) const;
    void _refreshTag();

    device::DevicePtr _device;
    bool _pullWanted = false;
    std::shared_ptr<schedule::ReadTask> _readTask;
    std::shared_ptr<schedule::WriteTask> _writeTask;
    std::shared_ptr<schedule::PushTask> _pushTask;
    std::shared_ptr<schedule::PullTask> _pullTask;
    logging::SimpleTag _deviceTag;
};

} // namespace comm::io::stack
