#pragma once
// One connection as a whole: a device stack at the bottom and protocol
// components stacked above it, bottom first. The io stack binds the whole to
// the io service of its thread under the device's keys, fans stack events out
// to its parts and runs the staged shutdown: the top component first, the
// device last, with a 20-second watchdog that forces the close. Once closed it
// is released by a cleanup task of its thread, outside the call that closed
// it. Lives on one thread and takes no locks.

#include <memory>
#include <vector>

#include "comm/io/device/IAttachable.h"
#include "comm/io/handler/AbstractProtocolHandler.h"
#include "comm/io/stack/DeviceStack.h"
#include "comm/io/stack/IComponentIoStack.h"
#include "comm/io/stack/IIoStackComponent.h"
#include "comm/stack/StackTag.h"

namespace comm::io::stack {

class IoStack final : public IComponentIoStack, public device::IAttachable
{
public:
    enum State : int32 { kActive = 1, kShuttingDown = 2, kDeviceShuttingDown = 3, kClosed = 4 };
    static constexpr int32 kDefaultPriority = 5;
    static constexpr int32 kShutdownTimeoutSeconds = 20;

    // Over an opened device stack; open then attaches it: 2004, else 2000.
    static int32 create(std::shared_ptr<DeviceStack> device, std::shared_ptr<IoStack>& out);
    explicit IoStack(std::shared_ptr<DeviceStack> device);
    ~IoStack() override;
    IoStack(const IoStack&) = delete;
    IoStack& operator=(const IoStack&) = delete;

    // Every component and the device report settled (drained).
    bool isSettled() const;
    bool isDrained() const;
    // 2021 unless active with a device; the device's open failure; 2021 when it
    // stays closed; else attach's answer.
    int32 open();
    // closeWith(2000).
    int32 close() { return closeWith(QvError::eNoError); }
    // The shutdown watchdog fired: closes an open stack with 2024.
    int32 timeout();
    device::DeviceKeys getKeys() const;
    void copyDescriptor(device::DescriptorPtr& out) const;
    // Not closed, and the device is open.
    bool isOpen() const;
    // While active: into the device's input buffer. Else 2021.
    int32 forward(std::shared_ptr<QvMemStore> block);
    void getSelf(std::shared_ptr<IoStack>& out) const { out = _self.lock(); }
    DeviceStack* getDevice() const { return _device.get(); }
    int32 getState() const { return _state; }
    int32 getPriority() const override { return _priority; }
    // Clamped to 1..10.
    void setPriority(int32 priority) override;
    // Keeps the component weakly and takes its priority.
    int32 registerComponent(const std::shared_ptr<IIoStackComponent>& component, int32 priority) override;
    // 2021 without a device, 2002 without a component; the link's failure; else
    // the component is linked above the top, told the io stack's identity,
    // announced to the components and the device is asked to look for data.
    int32 addComponent(std::shared_ptr<IIoStackComponent> component);
    // 2002 without a component; else removeTop and addComponent.
    int32 replaceTop(std::shared_ptr<IIoStackComponent> component);
    void removeTop();
    // The last component, or the device.
    void getTop(comm::stack::StackPtr& out) const;
    void getBottom(comm::stack::StackPtr& out) const { out = _device; }
    // push and pull on the bottom: 2000, or 2002 without one.
    int32 pushDown(comm::stack::PacketList& packets);
    int32 pullDown(comm::stack::PacketList& packets);
    // Closes for good: removed from the io service, a DetachEvent with the
    // status to every part, released later by a cleanup task. 2000 when closed
    // already; else the detach failure, the cleanup failure or 2000.
    int32 closeWith(int32 status);
    // The first failure seen by an ErrorEvent since the last attach or rebind (2000: none).
    int32 firstError() const { return _firstError; }
    std::size_t componentCount() const { return _components.size(); }

    // Files the stack with the thread's io service under its keys and sends an
    // attach event to its parts; a failure becomes an ErrorEvent.
    int32 attach() override;
    // Removes it from the io service and sends a detach event.
    int32 detach() override;

    int32 push(comm::stack::PacketList& packets) override { return pushDown(packets); }
    int32 pull(comm::stack::PacketList& packets) override { return pullDown(packets); }
    const comm::stack::StackId& getStackId() const override { return _id; }
    // Stores the identity and gives every part a derived one owned by the io stack.
    void copyStackId(const comm::stack::StackId& id) override;
    const logging::ILogPrefix& getLogTag() const override { return _tag; }
    std::shared_ptr<comm::stack::ILink> getLink(int64 id) const override;
    std::shared_ptr<comm::stack::ILink> getTarget() const override;
    void link(int64 id, std::shared_ptr<comm::stack::ILink> link) override;
    void setTarget(std::shared_ptr<comm::stack::ILink> link) override;
    std::shared_ptr<comm::stack::ILink> getSource() const override;
    void setSource(std::weak_ptr<comm::stack::ILink> link) override;
    void handleInbound(const comm::stack::IStackEvent& event) override;
    void handleOutbound(const comm::stack::IStackEvent& event) override;

private:
    using Components = std::vector<std::shared_ptr<IIoStackComponent>>;

    comm::stack::StackId _partId() const { return _id.derived(_self); }
    void _broadcast(const comm::stack::IStackEvent& event);
    void _handleError(const comm::stack::ErrorEvent& event);
    void _handleRebind(const comm::stack::RebindEvent& event);
    void _handleShutdown(const comm::stack::IStackEvent& event, bool outbound);
    int32 _scheduleTimeout();
    int32 _scheduleCleanup();

    std::weak_ptr<IoStack> _self;
    comm::stack::StackTag _tag{u"IoStack", 0, 0};
    comm::stack::StackId _id;
    int32 _priority = kDefaultPriority;
    int32 _state = kActive;
    handler::HandlerTimeout _shutdownTimeout;
    int32 _firstError = QvError::eNoError;
    Components _components;
    const std::shared_ptr<DeviceStack> _device;
    std::weak_ptr<IIoStackComponent> _registered;
};

} // namespace comm::io::stack
