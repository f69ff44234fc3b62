#pragma once
// The base of the sniffers that find proxy auto-configuration URLs: they hand
// each one to the script collector set by their creator (none set: the reports
// are dropped).

#include "sockets/JInet/Sniff/JProxySnifferBase.h"

namespace sockets::jinet {

class JScriptProxySniffer : public JProxySnifferBase
{
public:
    void setScriptListener(std::shared_ptr<IScriptSnifferListener> listener) override
    {
        _collector = std::move(listener);
    }

protected:
    void addScriptUrl(const QvString& url, const FidelityScore& score, int32 sourceBits) const
    {
        if (_collector) _collector->add(url, score, sourceBits);
    }

private:
    std::shared_ptr<IScriptSnifferListener> _collector;
};

} // namespace sockets::jinet
