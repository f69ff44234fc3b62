#pragma once
// The socket provider of one server (the "FFO" and "Probe" providers): each request is
// a JSimpleConnectBinder over the server's address with a spec of the provider's spec
// provider.

#include <memory>

#include "sockets/JInet/Connect/ISimpleSocketProvider.h"
#include "sockets/JInet/Connect/JSocketProviderBase.h"

namespace sockets::jinet {

class JAddress;

class JSimpleSocketProvider final : public ISimpleSocketProvider, public JSocketProviderBase
{
public:
    // noSsl: the caller runs TLS itself (no TLS stage).
    JSimpleSocketProvider(const QvString& name, bool verbose, bool noSsl, std::shared_ptr<JAddress> target);
    ~JSimpleSocketProvider() override;

    int32 connect(uint32 limitMs, std::shared_ptr<jscheduler::JSocket>& socket,
                  const std::atomic<bool>* cancelFlag) override;
    int32 connectAsync(jscheduler::IScheduler& scheduler, uint32 limitMs, std::shared_ptr<ISocketConnectListener> listener,
                       std::shared_ptr<ISocketConnector>& canceller) override;

    bool isNoSsl() const { return _noSsl; }

private:
    std::shared_ptr<JAddress> _target;
    bool _noSsl;
};

} // namespace sockets::jinet
