#pragma once
// A channel device over an asynchronous channel. A read or write posts an
// operation and answers 12002 until the provider completes it; the completion
// enqueues the device's notify task on the io thread's queue, so that the read
// or write schedule runs the device again, and the next read or write takes
// the outcome.

#include <memory>

#include "comm/io/async/IAsyncChannel.h"
#include "comm/io/device/AbstractIoDevice.h"
#include "comm/io/schedule/IoTasks.h"
#include "comm/schedule/queues/EnqueueTaskNotifiable.h"

namespace comm::io::async {

class AsyncDeviceAdapter final : public device::AbstractIoDevice
{
public:
    // Without a channel, open asks the current asynchronous provider for one.
    explicit AsyncDeviceAdapter(std::shared_ptr<ChannelSpecification> specification,
                                std::shared_ptr<IAsyncChannel> channel = nullptr);

    void copyDescriptor(device::DescriptorPtr& out) const override { out = _descriptor; }
    int32 shutdownRead() override;
    int32 shutdownWrite() override;

protected:
    int32 _openDevice() override;
    int32 _closeDevice() override;
    int32 _readChannel(QvMemWriter& writer) override;
    int32 _writeChannel(QvMemReader& reader) override;

private:
    int32 _openChannel();
    // Posts an operation over the cursor's window (2005 for an empty one).
    template <class Cursor>
    int32 _post(const Cursor& cursor, const std::shared_ptr<notify::INotifiable>& notifiable,
                int32 (IAsyncChannel::*post)(const std::shared_ptr<DataOperation>&),
                std::shared_ptr<DataOperation>& pending, const QvChar* failedText);
    // Takes the completed operation: its bytes, or its failure (the direction closes).
    // 12002 while it runs; a count above room is taken as a failure.
    int32 _takeCompleted(std::shared_ptr<DataOperation>& pending, int32& state, uint32 room, uint32& bytes,
                         const QvChar* failedText);
    void _scheduleNotify(const std::shared_ptr<schedule::NotifyIoTask>& task);

    device::DescriptorPtr _descriptor;
    std::shared_ptr<IAsyncChannel> _channel;
    std::shared_ptr<ChannelSpecification> _specification;
    std::shared_ptr<DataOperation> _pendingRead;
    std::shared_ptr<DataOperation> _pendingWrite;
    std::shared_ptr<schedule::NotifyReadTask> _readNotifyTask;
    std::shared_ptr<schedule::NotifyWriteTask> _writeNotifyTask;
    std::shared_ptr<comm::schedule::queues::EnqueueTaskNotifiable> _readNotifiable;
    std::shared_ptr<comm::schedule::queues::EnqueueTaskNotifiable> _writeNotifiable;
};

} // namespace comm::io::async
