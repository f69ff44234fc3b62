/*
 * Stores the shared pieces a provider is configured with and answers from them. Only the port list
 * takes a lock here; address calls go straight to the pool. getSpecCompiler hands out the
 * protocol's compiler facet bound to the protocol's own lifetime, so the compiler outlives neither
 * the protocol nor the provider.
 */
#include "sockets/JInet/Sniff/JConnSpecProviderBase.h"

#include <algorithm>

#include "sockets/JInet/Protocol/IJInetProtocol.h"
#include "sockets/JInet/Connect/ISpecCompiler.h"

namespace sockets::jinet {

JConnSpecProviderBase::JConnSpecProviderBase(std::shared_ptr<IJInetProtocol> protocol)
    : _protocol(std::move(protocol))
{
}

void JConnSpecProviderBase::setConfig(std::shared_ptr<JInetConfig> config)
{
    _config = std::move(config);
}

void JConnSpecProviderBase::setSpecStore(std::shared_ptr<IConnectionSpecStore> specStore)
{
    _specStore = std::move(specStore);
}

void JConnSpecProviderBase::setAuthProvider(std::shared_ptr<JAuthProvider> authProvider)
{
    _authProvider = std::move(authProvider);
}

void JConnSpecProviderBase::setPorts(const PortList& ports)
{
    // The list is replaced whole under the lock, so getPorts and _hasPort see either the old or
    // the new list, never a partial one.
    std::lock_guard guard(_portsLock);
    _ports = ports;
}

IConnectionSpecProvider::PortList JConnSpecProviderBase::getPorts() const
{
    // A copy is returned, so callers can walk it without holding the lock while setPorts runs.
    std::lock_guard guard(_portsLock);
    return _ports;
}

std::shared_ptr<ISpecCompiler> JConnSpecProviderBase::getSpecCompiler() const
{
    // Shares the descriptor's ownership: the compiler is one of its facets.
    return std::shared_ptr<ISpecCompiler>(_protocol, &_protocol->asSpecCompiler());
}

QvResult JConnSpecProviderBase::addAddresses(const AddressList& addresses)
{
    return _addressPool.addAddresses(addresses);
}

void JConnSpecProviderBase::removeAddresses(const AddressList& addresses)
{
    _addressPool.removeAddresses(addresses);
}

bool JConnSpecProviderBase::findAddressGroup(const JAddress& address, std::shared_ptr<QvMemBlock>& fingerprint) const
{
    return _addressPool.findGroup(address, fingerprint);
}

bool JConnSpecProviderBase::_hasPort(uint32 port) const
{
    // A linear search. An empty list matches no port, so the cached provider then refuses every
    // record.
    std::lock_guard guard(_portsLock);
    return std::ranges::find(_ports, port) != _ports.end();
}

} // namespace sockets::jinet
