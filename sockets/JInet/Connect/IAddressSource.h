#pragma once
// Chooses the address a socket connects to (resolving a host name when needed) and
// tells it to a target. Used on one scheduler thread.

#include <memory>

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class IAddressTarget;

class IAddressSource
{
public:
    virtual ~IAddressSource() = default;
    // The target gets exactly one answer, at once or later on this scheduler; a
    // target gone by then gets nothing. May be started again after an answer.
    virtual void start(jscheduler::IScheduler& scheduler, std::weak_ptr<IAddressTarget> target) = 0;
    // The target of the running start hears nothing more.
    virtual void cancel() = 0;
};

} // namespace sockets::jinet
