#pragma once
// The proxy the user typed in, as a discovery source: its creator makes a sniffer
// that hands the proxy to the resolver as found by the "User" source, with the
// score of a browser setting in use (100 for HTTP, 95 for SOCKS).

#include "sockets/JInet/Sniff/IProxySnifferCreator.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class JUserProxySnifferCreator final : public IProxySnifferCreator
{
public:
    explicit JUserProxySnifferCreator(const JProxyEndpoint& proxy) : _proxy(proxy) {}

    const QvChar* getName() const override { return u"User"; }
    int32 createTask(const std::shared_ptr<IDirectSnifferListener>& directListener,
                     const std::shared_ptr<IScriptSnifferListener>& scriptListener,
                     std::shared_ptr<jscheduler::JParallelTaskBase>& task) override;
    int32 createSniffer(std::shared_ptr<JProxySnifferBase>& sniffer) override;

private:
    JProxyEndpoint _proxy;
};

} // namespace sockets::jinet
