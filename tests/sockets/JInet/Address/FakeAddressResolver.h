#pragma once
// The address resolver service as the library instance offers it (id 408): it
// counts the lookups it is asked for and answers only when the test says so, from
// whatever thread the test chooses. With failAtOnce it refuses every lookup
// inside resolve, as a resolver whose pool cannot take the task does.

#include <memory>
#include <mutex>
#include <vector>

#include "sockets/JInet/Address/IAddressResolver.h"
#include "sockets/JInet/Address/IAddressResolverCallback.h"

namespace sockets::jinet::test {

class FakeAddressResolver final : public IAddressResolver
{
public:
    int32 getServiceId() const override;
    void resolve(const QvString& host, std::weak_ptr<IAddressResolverCallback> callback) override;

    void setFailAtOnce(bool failAtOnce);
    int lookups() const;
    QvString lastHost() const;

    // Answers the latest lookup on the calling thread, when its callback still exists.
    void answer(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6);
    void fail(const QvResult& result);

private:
    std::shared_ptr<IAddressResolverCallback> _latestCallback();

    mutable std::mutex _lock;
    bool _failAtOnce = false;
    int _lookups = 0;
    QvString _lastHost;
    std::weak_ptr<IAddressResolverCallback> _lastCallback;
};

} // namespace sockets::jinet::test
