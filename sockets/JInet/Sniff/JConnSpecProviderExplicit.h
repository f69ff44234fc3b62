#pragma once
// Always answers with a copy of one fixed record, before acquire returns.

#include "sockets/JInet/Sniff/JConnSpecProviderSimple.h"

namespace sockets::jinet {

class JConnectionSpec;

class JConnSpecProviderExplicit final : public JConnSpecProviderSimple
{
public:
    // The record must not be null.
    JConnSpecProviderExplicit(std::shared_ptr<IJInetProtocol> protocol, std::shared_ptr<const JConnectionSpec> spec);

    void cancel(jscheduler::IScheduler&, const IConnectionSpecListener&) override {}

protected:
    void _answer(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener,
                 bool byDnsName) override;

private:
    const std::shared_ptr<const JConnectionSpec> _spec;
};

} // namespace sockets::jinet
