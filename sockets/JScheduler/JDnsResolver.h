#pragma once
// Name resolution for one user on a scheduler: answers go to the user's listener
// on the scheduler thread of the last resolve. Use and destroy it on that thread.

#include <memory>

#include "sockets/JScheduler/IDnsResolver.h"
#include "sockets/JScheduler/JDnsResolveHelper.h"

namespace sockets::jscheduler {

class JDnsResolver final : public IDnsResolver, public JDnsResolveHelper
{
public:
    JDnsResolver() = default;

    void setListener(std::weak_ptr<IDnsQueryListener> listener) override;
    QvResult resolve(const QvString& host, IScheduler& scheduler) override;
    void cancel() override;

    // The helper's answers: the pending lookup is forgotten, then the listener told.
    void onQueryDone(const Ipv4List& ipv4, const Ipv6List& ipv6) override;
    void onQueryFailed(const QvResult& result) override;

private:
    IScheduler* _scheduler = nullptr;   // of the last resolve; not owned
    std::weak_ptr<IDnsQueryListener> _listener;
};

} // namespace sockets::jscheduler
