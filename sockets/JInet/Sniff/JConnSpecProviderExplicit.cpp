/*
 * Answers each request synchronously with a fresh copy of the fixed record, so a listener changing
 * its record never touches the shared one.
 */
#include "sockets/JInet/Sniff/JConnSpecProviderExplicit.h"

#include "sockets/JInet/Connect/IConnectionSpecListener.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JConnSpecProviderExplicit::JConnSpecProviderExplicit(std::shared_ptr<IJInetProtocol> protocol,
                                                     std::shared_ptr<const JConnectionSpec> spec)
    : JConnSpecProviderSimple(std::move(protocol)),
      _spec(std::move(spec))
{
}

void JConnSpecProviderExplicit::_answer(jscheduler::IScheduler&,
                                        const std::shared_ptr<IConnectionSpecListener>& listener, bool byDnsName)
{
    if (!listener) return;
    auto spec = std::make_shared<JConnectionSpec>(*_spec);
    // The flag is only ever set: a fixed record that already asks for host names keeps that even
    // when byDnsName is false.
    if (byDnsName) spec->byDnsName = true;
    listener->specAcquired(spec);
}

} // namespace sockets::jinet
