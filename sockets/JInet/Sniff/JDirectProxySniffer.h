#pragma once
// The base of the sniffers that find proxies: they hand each one to the proxy
// resolver set by their creator (none set: the reports are dropped).

#include "sockets/JInet/Sniff/JProxySnifferBase.h"

namespace sockets::jinet {

class JDirectProxySniffer : public JProxySnifferBase
{
public:
    void setDirectListener(std::shared_ptr<IDirectSnifferListener> listener) override
    {
        _resolver = std::move(listener);
    }

protected:
    // Null while no resolver is set.
    IDirectSnifferListener* getResolver() const { return _resolver.get(); }

private:
    std::shared_ptr<IDirectSnifferListener> _resolver;
};

} // namespace sockets::jinet
