/*
 * Connects to gateway addresses through one JCifoConnectBinder per request, choosing which
 * addresses the binder gets from two indices. connect wraps connectToServer in connectBlocking for
 * callers that wait for the result. connectToServer picks the addresses, wires up the binder and
 * starts it. Requests without an index report back through connectedAt and connectFailed, which
 * maintain _lastGoodIndex. setNextTarget leaves a one-shot target index that the next
 * connectToServer uses up.
 */
#include "sockets/JInet/Connect/JOrloSocketProvider.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/IConnectionSpecProvider.h"
#include "sockets/JInet/Connect/JCifoConnectBinder.h"

namespace sockets::jinet {

JOrloSocketProvider::JOrloSocketProvider(std::vector<std::shared_ptr<JAddress>> addresses)
    : JSocketProviderBase(QvString(u"ORLO"), true), _addresses(std::move(addresses))
{
}

JOrloSocketProvider::~JOrloSocketProvider()
{
    // The addresses are always taken back from the spec provider, but the provider is stopped only
    // when this object alone uses it.
    if (const auto& specProvider = getSpecProvider()) {
        specProvider->removeAddresses(_addresses);
        if (!_specProviderShared) specProvider->stop();
    }
}

void JOrloSocketProvider::setSpecProvider(std::shared_ptr<IConnectionSpecProvider> specProvider,
                                          bool specProviderShared)
{
    JSocketProviderBase::setSpecProvider(std::move(specProvider));
    _specProviderShared = specProviderShared;
}

int32 JOrloSocketProvider::connect(uint32 limitMs, bool noSsl, bool tcpCreatorFlag,
                                   std::shared_ptr<jscheduler::JSocket>& socket, int32 index, int32& connectedIndex,
                                   const std::atomic<bool>* cancelFlag)
{
    // The lambda hands this call's limit, flags and index to connectToServer, together with the
    // scheduler, listener and canceller slot that connectBlocking supplies.
    return connectBlocking(
        [&](jscheduler::IScheduler& scheduler, std::shared_ptr<ISocketConnectListener> listener,
            std::shared_ptr<ISocketConnector>& canceller) {
            return connectToServer(scheduler, limitMs, noSsl, tcpCreatorFlag, std::move(listener), canceller, index);
        },
        cancelFlag, socket, connectedIndex);
}

int32 JOrloSocketProvider::connectToServer(jscheduler::IScheduler& scheduler, uint32 limitMs, bool noSsl,
                                           bool tcpCreatorFlag, std::shared_ptr<ISocketConnectListener> listener,
                                           std::shared_ptr<ISocketConnector>& canceller, int32 index)
{
    // A negative index means no fixed address. A non-negative index past the end fails before the
    // initialization check: with 3 addresses, index 3 gives eBadIndex.
    if (index >= 0 && static_cast<std::size_t>(index) >= _addresses.size()) {
        QvDebug::logMessage(3, u"sockets::jinet::JOrloSocketProvider::connectToServer()", nullptr,
                            u"connectToServer: invalid address requested: index=%d", index);
        return QvError::eBadIndex;
    }
    if (!getSpecProvider() || _addresses.empty()) return QvError::eNotInitialized;

    const auto binder = std::make_shared<JCifoConnectBinder>();
    configureBinder(*binder);
    // Example: index -1 with _lastGoodIndex 2 gives the binder only address 2, starting at 2. When
    // both are negative, the binder gets the whole list starting at 0.
    const int32 useIndex = index >= 0 ? index : _lastGoodIndex;
    if (useIndex < 0) {
        binder->setAddresses(_addresses, 0);
    } else {
        binder->setAddresses({_addresses[static_cast<std::size_t>(useIndex)]}, static_cast<uint32>(useIndex));
    }
    // Only index-less requests feed connectedAt and connectFailed. The weak pointer does not own
    // the provider.
    if (index < 0) binder->setTracker(weak_from_this());
    binder->setListener(std::move(listener));
    binder->setNoSsl(noSsl);
    binder->setTcpCreatorFlag(tcpCreatorFlag);
    // The canceller slot is filled before acquiring starts, so the caller can already reach the
    // binder while it works.
    canceller = binder;

    // A negative or out-of-range _nextTarget leads to a plain acquire; otherwise the binder
    // acquires for that one address.
    if (_nextTarget < 0 || static_cast<std::size_t>(_nextTarget) >= _addresses.size()) {
        binder->acquire(scheduler, limitMs);
    } else {
        const std::shared_ptr<JAddress> target = _addresses[static_cast<std::size_t>(_nextTarget)];
        binder->acquireForTarget(target, true, scheduler, limitMs);
    }
    // The target index applies to one request only.
    _nextTarget = -1;
    return QvError::eNoError;
}

void JOrloSocketProvider::connectFailed()
{
    QvDebug::logMessage(0, u"sockets::jinet::JFailOverSocketProviderBase::handleConnectFailed()", nullptr,
                        u"%s: last index=%d", getText().getText(), _lastGoodIndex);
    // Example: if the last good index was 1 and the single-address try fails, it is cleared to -1
    // and the next request uses the whole list. A failure of that whole-list run then asks the
    // spec provider for a new detection.
    if (_lastGoodIndex < 0 && getSpecProvider()) {
        QvDebug::logMessage(0, u"sockets::jinet::JFailOverSocketProviderBase::handleConnectFailed()", nullptr,
                            u"%s: report spec failure", getText().getText());
        getSpecProvider()->requestDetection();
    } else {
        _lastGoodIndex = -1;
    }
}

} // namespace sockets::jinet
