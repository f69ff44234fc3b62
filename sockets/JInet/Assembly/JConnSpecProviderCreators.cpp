/*
 * Implements the creators that the broker asks for connection-record providers of the gateway
 * protocol. Every create call builds a fresh protocol object through _makeProtocol, so no two
 * providers share one. The plain creators ignore the port list. The explicit ones check the list
 * against the fixed record's target port and return nothing when that port is not in it. Each
 * explicit creator reports the same service id as its plain counterpart.
 */
#include "sockets/JInet/Assembly/JConnSpecProviderCreators.h"

#include <algorithm>

#include "sockets/JInet/Cda/JConnSpecProviderCda.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Sniff/JConnSpecProviderCached.h"
#include "sockets/JInet/Sniff/JConnSpecProviderDirect.h"
#include "sockets/JInet/Sniff/JConnSpecProviderExplicit.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

std::shared_ptr<IJInetProtocol> JConnSpecProviderOrloCreatorBase::_makeProtocol() const
{
    return std::make_shared<JInetProtocolOrlo>(_preferFakeSsl);
}

int32 JConnSpecProviderOrloCreator::getServiceId() const
{
    return JInetServiceId::eOrloSpecProviderCreator;
}

std::shared_ptr<IConnectionSpecProvider> JConnSpecProviderOrloCreator::create(const IConnectionSpecProvider::PortList&)
{
    auto provider = std::make_shared<JConnSpecProviderCda>(_makeProtocol());
    // The self reference needs the owning shared_ptr, which exists only after make_shared returns,
    // so it is set here rather than in the constructor.
    provider->setSelf(provider);
    return provider;
}

int32 JConnSpecProviderOrloCachedCreator::getServiceId() const
{
    return JInetServiceId::eOrloCachedSpecProviderCreator;
}

std::shared_ptr<IConnectionSpecProvider> JConnSpecProviderOrloCachedCreator::create(
    const IConnectionSpecProvider::PortList&)
{
    return std::make_shared<JConnSpecProviderCached>(_makeProtocol());
}

int32 JConnSpecProviderOrloDirectCreator::getServiceId() const
{
    return JInetServiceId::eOrloDirectSpecProviderCreator;
}

std::shared_ptr<IConnectionSpecProvider> JConnSpecProviderOrloDirectCreator::create(
    const IConnectionSpecProvider::PortList&)
{
    return std::make_shared<JConnSpecProviderDirect>(_makeProtocol());
}

JConnSpecProviderOrloExplicitCreatorBase::JConnSpecProviderOrloExplicitCreatorBase(
    std::shared_ptr<JConnectionSpec> spec, bool preferFakeSsl)
    : JConnSpecProviderOrloCreatorBase(preferFakeSsl),
      _spec(std::move(spec))
{
}

std::shared_ptr<IConnectionSpecProvider> JConnSpecProviderOrloExplicitCreatorBase::create(
    const IConnectionSpecProvider::PortList& ports)
{
    // Example: a record with targetPort 443 and ports {80, 443} yields a provider, while ports
    // {80} or an empty list yields nullptr. The brace conversion to uint32 accepts targetPort only
    // if it converts without narrowing.
    if (!_spec || std::ranges::find(ports, uint32{_spec->targetPort}) == ports.end()) return nullptr;
    // Every provider this creator makes receives the same record pointer.
    return std::make_shared<JConnSpecProviderExplicit>(_makeProtocol(), _spec);
}

int32 JConnSpecProviderOrloExplicitCreator::getServiceId() const
{
    // Same id as JConnSpecProviderOrloCreator; the cached and direct pairs below match in the same
    // way.
    return JInetServiceId::eOrloSpecProviderCreator;
}

int32 JConnSpecProviderOrloExplicitCachedCreator::getServiceId() const
{
    return JInetServiceId::eOrloCachedSpecProviderCreator;
}

int32 JConnSpecProviderOrloExplicitDirectCreator::getServiceId() const
{
    return JInetServiceId::eOrloDirectSpecProviderCreator;
}

} // namespace sockets::jinet
