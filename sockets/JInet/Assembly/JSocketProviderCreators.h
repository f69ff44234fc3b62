#pragma once
// The socket-provider creators: 108 "ORLO connect" (a JOrloSocketProvider over a list
// of gateways), 111 "FFO connect" and 110 "Probe connect" (a JSimpleSocketProvider of
// one server; the probe never adds a TLS stage). Each new provider gets a connection-
// record provider through the instance's broker.

#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Connect/IConnectionSpecProvider.h"
#include "sockets/JInet/Connect/IJInetConnectionProviderCreatorInit.h"

namespace sockets::jinet {

class JSocketProviderCreatorBase : public IJInetConnectionProviderCreatorInit
{
public:
    void setConfig(JInetConfig* config) override { _config = config; }
    void setAuthProviderHolder(const std::shared_ptr<JAuthProvider>& authProvider) override
    {
        _authProvider = authProvider;
    }
    void setSpecProviderBroker(JSpecProviderBroker* broker) override { _broker = broker; }

protected:
    // The configuration as the providers hold it (the broker's when it is the same).
    std::shared_ptr<JInetConfig> sharedConfig() const;
    // The broker's provider for the gateways (the shared one when isSingleton), else,
    // without the detecting provider's creator, a started direct provider; the broker's
    // codes, eNotImplemented without a broker.
    int32 makeGatewaySpecProvider(const IConnectionSpecProvider::AddressList& addresses,
                                  const std::vector<uint16>& ports, std::shared_ptr<IConnectionSpecProvider>& provider,
                                  bool& isSingleton) const;
    // The broker's started provider of the store's last good record for one address.
    int32 makeCachedSpecProvider(const std::shared_ptr<JAddress>& address, const std::vector<uint16>& ports,
                                 std::shared_ptr<IConnectionSpecProvider>& provider) const;

    JInetConfig* _config = nullptr;
    std::shared_ptr<JAuthProvider> _authProvider;
    JSpecProviderBroker* _broker = nullptr;
};

// 108. The slot's two texts are ","-separated lists of IPv4 texts and host names.
class JOrloSocketProviderCreator final : public JSocketProviderCreatorBase
{
public:
    int32 getServiceId() const override;
    int32 createSocketProvider(const QvString& ipv4Texts, const QvString& hostNames, const std::vector<uint16>& ports,
                               std::shared_ptr<ISocketProvider>& provider) override;

    // The addresses of the lists, side by side (the longer list decides the length); a
    // position without host name and without a valid IPv4 address is dropped.
    // eBadParameter for empty lists, an empty port list or no valid address.
    static int32 validateServerList(const std::vector<QvString>& hostNames, const std::vector<QvString>& ipv4Texts,
                                    const std::vector<uint16>& ports, const std::shared_ptr<JInetConfig>& config,
                                    IConnectionSpecProvider::AddressList& addresses);
};

// 110 and 111.
class JSimpleSocketProviderCreator final : public JSocketProviderCreatorBase
{
public:
    // The FFO creator (verbose, TLS allowed) or the probe creator (quiet, no TLS).
    static std::shared_ptr<JSimpleSocketProviderCreator> makeFfo();
    static std::shared_ptr<JSimpleSocketProviderCreator> makeProbe();

    JSimpleSocketProviderCreator(int32 serviceId, const QvString& name, bool verbose, bool noSsl,
                                 const QvString& functionName);

    int32 getServiceId() const override { return _serviceId; }
    int32 createSocketProvider(const QvString& ipv4Text, const QvString& hostName, const std::vector<uint16>& ports,
                               std::shared_ptr<ISocketProvider>& provider) override;

private:
    const int32 _serviceId;
    const QvString _name;
    const bool _verbose;
    const bool _noSsl;
    const QvString _functionName;
};

} // namespace sockets::jinet
