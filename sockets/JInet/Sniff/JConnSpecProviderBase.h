#pragma once
// What every connection-record provider keeps: the configuration, the record store,
// its protocol descriptor, the authentication provider, the port list and the gateway
// address pool. The setters run before the provider is shared; the port list and the
// pool may be read and changed from any thread.

#include <memory>
#include <mutex>

#include "sockets/JInet/Address/JAddressPool.h"
#include "sockets/JInet/Connect/IConnectionSpecProvider.h"

namespace sockets::jinet {

class IJInetProtocol;

class JConnSpecProviderBase : public IConnectionSpecProvider
{
public:
    JConnSpecProviderBase(const JConnSpecProviderBase&) = delete;
    JConnSpecProviderBase& operator=(const JConnSpecProviderBase&) = delete;

    void setConfig(std::shared_ptr<JInetConfig> config) override;
    void setSpecStore(std::shared_ptr<IConnectionSpecStore> specStore) override;
    void setAuthProvider(std::shared_ptr<JAuthProvider> authProvider) override;
    void setPorts(const PortList& ports) override;
    PortList getPorts() const override;
    std::shared_ptr<ISpecCompiler> getSpecCompiler() const override;
    QvResult addAddresses(const AddressList& addresses) override;
    void removeAddresses(const AddressList& addresses) override;
    bool findAddressGroup(const JAddress& address, std::shared_ptr<QvMemBlock>& fingerprint) const override;

protected:
    explicit JConnSpecProviderBase(std::shared_ptr<IJInetProtocol> protocol);

    const std::shared_ptr<JInetConfig>& _getConfig() const { return _config; }
    const std::shared_ptr<IConnectionSpecStore>& _getSpecStore() const { return _specStore; }
    const std::shared_ptr<JAuthProvider>& _getAuthProvider() const { return _authProvider; }
    IJInetProtocol& _getProtocol() const { return *_protocol; }
    const std::shared_ptr<IJInetProtocol>& _getSharedProtocol() const { return _protocol; }
    JAddressPool& _getAddressPool() { return _addressPool; }
    bool _hasPort(uint32 port) const;

private:
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<IConnectionSpecStore> _specStore;
    const std::shared_ptr<IJInetProtocol> _protocol;
    std::shared_ptr<JAuthProvider> _authProvider;
    mutable std::mutex _portsLock;
    PortList _ports; // guarded by _portsLock
    JAddressPool _addressPool;
};

} // namespace sockets::jinet
