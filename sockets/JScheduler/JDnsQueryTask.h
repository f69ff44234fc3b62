#pragma once
// The lookup of one host name for a resolve helper: the work (a pool thread) fills
// the task's own address lists; the delivery (the scheduler thread, once the work
// is done) hands them or the failure to the helper unless it has been detached.

#include "sockets/JScheduler/JDnsQueryTaskBase.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jscheduler {

class JDnsResolveHelperBase;

class JDnsQueryTask final : public JDnsQueryTaskBase
{
public:
    explicit JDnsQueryTask(JDnsResolveHelperBase& helper) : _helper(&helper) {}
    JDnsQueryTask(const JDnsQueryTask&) = delete;
    JDnsQueryTask& operator=(const JDnsQueryTask&) = delete;

    void setName(const QvString& name) override { _name = name; }
    void detach() override { _helper = nullptr; }

    // Delivery, on the scheduler thread.
    void run(IScheduler& scheduler) override;
    using JInterThreadTask::run;

protected:
    // The lookup, on a pool thread: touches nothing but this task.
    QvResult doWork() override;

private:
    QvString _name;
    Ipv4List _ipv4;
    Ipv6List _ipv6;
    JDnsResolveHelperBase* _helper;   // null once detached; scheduler thread only
};

} // namespace sockets::jscheduler
