#pragma once
// Carries one answer of a JAddress lookup to one requester: the resolver's thread
// stores the answer and sets the trigger, the requester's scheduler then runs the
// task on its own thread and calls the listener.

#include <memory>
#include <mutex>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Address/IAddressResolvedCallback.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jinet {

class JAddress::ResolveNotifier final : public jscheduler::JTriggeredTaskBase
{
public:
    explicit ResolveNotifier(std::weak_ptr<IAddressResolvedCallback> listener);

    // Any thread: keeps the answer and sets the trigger.
    void complete(jscheduler::Ipv4Address ipv4, const jscheduler::Ipv6Address& ipv6, const QvResult& result);

    // The requester's scheduler thread.
    void run(jscheduler::IScheduler& scheduler) override;

private:
    const std::weak_ptr<IAddressResolvedCallback> _listener;
    std::mutex _answerLock;
    jscheduler::Ipv4Address _ipv4 = 0;     // guarded by _answerLock
    jscheduler::Ipv6Address _ipv6{};       // guarded by _answerLock
    QvResult _result;                      // guarded by _answerLock
};

} // namespace sockets::jinet
