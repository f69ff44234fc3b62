#pragma once
// Always answers with a plain direct record (method Direct, source Manual) to the first
// of its ports, before acquire returns; without ports it answers eBadParameter (2005).

#include "sockets/JInet/Sniff/JConnSpecProviderSimple.h"

namespace sockets::jinet {

class JConnSpecProviderDirect final : public JConnSpecProviderSimple
{
public:
    explicit JConnSpecProviderDirect(std::shared_ptr<IJInetProtocol> protocol);

    void cancel(jscheduler::IScheduler&, const IConnectionSpecListener&) override {}

protected:
    void _answer(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener,
                 bool byDnsName) override;
};

} // namespace sockets::jinet
