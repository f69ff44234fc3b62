#pragma once
// The gateway socket provider ("ORLO connect"): each request is a JCifoConnectBinder
// over the provider's addresses. It remembers the index that last connected, so that
// the next request without an index tries that address alone first; a failure of that
// try makes the following request use the whole list again, and a failure of the
// whole list asks the spec provider for a new detection.
//
// On destruction it takes its addresses back from the spec provider and stops it,
// unless the spec provider is shared by the instance's gateway providers.

#include <memory>
#include <vector>

#include "sockets/JInet/Connect/IConnectAdvisoryListener.h"
#include "sockets/JInet/Connect/IFailOverSocketProvider.h"
#include "sockets/JInet/Connect/JSocketProviderBase.h"

namespace sockets::jinet {

class JAddress;

class JOrloSocketProvider final : public IFailOverSocketProvider,
                                  public JSocketProviderBase,
                                  public IConnectAdvisoryListener,
                                  public std::enable_shared_from_this<JOrloSocketProvider>
{
public:
    explicit JOrloSocketProvider(std::vector<std::shared_ptr<JAddress>> addresses);
    ~JOrloSocketProvider() override;

    // specProviderShared: the spec provider serves other providers too (not stopped here).
    void setSpecProvider(std::shared_ptr<IConnectionSpecProvider> specProvider, bool specProviderShared);

    int32 connect(uint32 limitMs, bool noSsl, bool tcpCreatorFlag, std::shared_ptr<jscheduler::JSocket>& socket,
                  int32 index, int32& connectedIndex, const std::atomic<bool>* cancelFlag) override;
    int32 connectToServer(jscheduler::IScheduler& scheduler, uint32 limitMs, bool noSsl, bool tcpCreatorFlag,
                          std::shared_ptr<ISocketConnectListener> listener, std::shared_ptr<ISocketConnector>& canceller,
                          int32 index) override;
    void setNextTarget(int32 index) override { _nextTarget = index; }

    // --- IConnectAdvisoryListener: the runs over the last good index or the whole list.
    void connectedAt(int32 index) override { _lastGoodIndex = index; }
    void connectFailed() override;

    const std::vector<std::shared_ptr<JAddress>>& getAddresses() const { return _addresses; }
    int32 getLastGoodIndex() const { return _lastGoodIndex; }

private:
    using JSocketProviderBase::setSpecProvider;

    std::vector<std::shared_ptr<JAddress>> _addresses;
    bool _specProviderShared = false;
    int32 _lastGoodIndex = -1;
    int32 _nextTarget = -1;
};

} // namespace sockets::jinet
