/*
 * Builds a fresh direct record on each request from the protocol index and the first configured
 * port and gives it to the listener synchronously. The scheduler is not used.
 */
#include "sockets/JInet/Sniff/JConnSpecProviderDirect.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/IConnectionSpecListener.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Protocol/IJInetProtocol.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JConnSpecProviderDirect::JConnSpecProviderDirect(std::shared_ptr<IJInetProtocol> protocol)
    : JConnSpecProviderSimple(std::move(protocol))
{
}

void JConnSpecProviderDirect::_answer(jscheduler::IScheduler&, const std::shared_ptr<IConnectionSpecListener>& listener,
                                      bool byDnsName)
{
    if (!listener) return;
    // This is a copy taken under the base's lock, so a concurrent setPorts cannot change it
    // between the check and its use.
    const PortList ports = getPorts();
    if (ports.empty()) {
        listener->specFailed(QvResult::makeError(QvError::eBadParameter, u"Empty port list", QV_LOCATION));
        return;
    }
    auto spec = std::make_shared<JConnectionSpec>();
    spec->method = ConnectionSpec::kMethodDirect;
    spec->source = eSpecSourceManual;
    spec->protocol = static_cast<uint8>(_getProtocol().getProtocolIndex());
    // Only the first port is used: ports {80, 443} yield target port 80.
    spec->targetPort = static_cast<uint16>(ports.front());
    spec->byDnsName = byDnsName;
    listener->specAcquired(spec);
}

} // namespace sockets::jinet
