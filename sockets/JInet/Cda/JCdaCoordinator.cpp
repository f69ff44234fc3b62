/*
 * Runs the full detection over an address pool by driving one single-address coordinator, which
 * reports back through handleCdaFinished. A start begins the budget timer and tries the pool's
 * current address. Each failure advances the pool and tries the next address; once as many
 * addresses have failed as the pool holds, a pause timer runs before the next pass. Success, an
 * empty pool, the budget timeout or having no address to take all end in _report, which swaps a
 * null address for an empty one built from the configuration.
 */
#include "sockets/JInet/Cda/JCdaCoordinator.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Address/JAddressPool.h"
#include "sockets/JInet/Cda/JEmptyAddress.h"
#include "sockets/JInet/Verify/JSpecCollector.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kLogFunction = u"sockets::jinet::JCdaCoordinator";
}

JCdaCoordinator::JCdaCoordinator(std::shared_ptr<QvTickClock> tickClock)
    : JTimeoutHelper(tickClock), JMinTimeoutHelper(tickClock), _single(tickClock)
{
    // The single coordinator's finish calls land in handleCdaFinished below.
    _single.setListener(this);
}

JCdaCoordinator::~JCdaCoordinator() = default;

void JCdaCoordinator::setConfig(std::shared_ptr<JInetConfig> config)
{
    _single.setConfig(config);
    _config = std::move(config);
}

void JCdaCoordinator::setSpecStore(std::shared_ptr<IConnectionSpecStore> store)
{
    _single.setSpecStore(std::move(store));
}

void JCdaCoordinator::setAuthProvider(std::shared_ptr<JAuthProvider> provider)
{
    _single.setAuthProvider(std::move(provider));
}

void JCdaCoordinator::setPorts(const std::vector<uint32>& ports)
{
    _single.setPorts(ports);
}

void JCdaCoordinator::setResultCollector(JSpecCollector* collector)
{
    _resultCollector = collector;
    _single.setResultCollector(collector);
}

void JCdaCoordinator::setProtocol(std::shared_ptr<IJInetProtocol> protocol)
{
    _single.setProtocol(std::move(protocol));
}

void JCdaCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    _scheduler = &scheduler;
    // Without addresses the listener is told at once, and no budget timer is started.
    if (_pool == nullptr || _pool->getAddressCount() == 0) {
        if (_listener != nullptr) _listener->handleCdaFinished(makeEmptyAddress(_config));
        return;
    }
    _budgetMs = budgetMs;
    JTimeoutHelper::startTimeout(scheduler, budgetMs);
    QvDebug::logMessage(1, kLogFunction, nullptr, u"Started FULL CDA, address count = %u, allotted time = %ums",
                        _pool->getAddressCount(), budgetMs);
    _failedAddresses = 0;
    _runNextAddress();
}

void JCdaCoordinator::_runNextAddress()
{
    std::shared_ptr<JAddress> address;
    std::shared_ptr<QvMemBlock> fingerprint;
    if (_pool->takeCurrent(address, fingerprint)) {
        _single.setTarget(std::move(address), std::move(fingerprint));
        const int32 remaining = JTimeoutHelper::getDeadline().getRemainingMs();
        // Each per-address run gets what is left of the whole budget, clamped to 0 once it is
        // spent.
        _single.start(*_scheduler, remaining < 0 ? 0 : static_cast<uint32>(remaining));
        return;
    }
    JTimeoutHelper::cancelTimeout();
    _single.stop();
    QvDebug::logMessage(1, kLogFunction, nullptr, u"FULL CDA, no target address");
    // Reports the last address tried, or an empty address if there was none.
    _report(_single.getTarget());
}

void JCdaCoordinator::handleCdaFinished(const std::shared_ptr<JAddress>& address)
{
    if (_resultCollector != nullptr && _resultCollector->count() > 0) {
        const int32 remaining = JTimeoutHelper::getDeadline().getRemainingMs();
        // For example, with a 60000 ms budget and 45000 ms left, 15000 ms is logged.
        const uint32 elapsed = remaining < 0 ? 0 : _budgetMs - static_cast<uint32>(remaining);
        QvDebug::logMessage(1, kLogFunction, nullptr, u"Connection Detection success, ellapsed time = %u ms",
                            elapsed);
        JMinTimeoutHelper::cancelTimeout();
        JTimeoutHelper::cancelTimeout();
        _report(address);
        return;
    }
    if (_pool->getAddressCount() == 0) {
        JMinTimeoutHelper::cancelTimeout();
        JTimeoutHelper::cancelTimeout();
        QvDebug::logMessage(1, kLogFunction, nullptr, u"FULL CDA, no more addresses");
        _report(makeEmptyAddress(_config));
        return;
    }
    ++_failedAddresses;
    _pool->advance(true);
    // With three addresses, the third failure makes the count 3, which is not below 3, so the
    // counter resets and the 30000 ms pause starts instead.
    if (static_cast<uint32>(_failedAddresses) < _pool->getAddressCount()) {
        _runNextAddress();
        return;
    }
    _failedAddresses = 0;
    JMinTimeoutHelper::startTimeout(*_scheduler, kPauseMs);
}

void JCdaCoordinator::handleMinTimeout()
{
    if (_pool->getAddressCount() > 0) {
        QvDebug::logMessage(0, kLogFunction, nullptr, u"FULL CDA, pause finished");
        _runNextAddress();
        return;
    }
    JTimeoutHelper::cancelTimeout();
    _single.stop();
    QvDebug::logMessage(1, kLogFunction, nullptr, u"FULL CDA, no more addresses after pause");
    _report(_single.getTarget());
}

void JCdaCoordinator::handleTimeout()
{
    // The pause timer is stopped before reporting so it cannot start another address later.
    JMinTimeoutHelper::cancelTimeout();
    _single.stop();
    QvDebug::logMessage(1, kLogFunction, nullptr, u"FULL CDA, timeout");
    _report(_single.getTarget());
}

void JCdaCoordinator::stop()
{
    // Both timers are cancelled so neither can lead to a report after stop.
    JMinTimeoutHelper::cancelTimeout();
    JTimeoutHelper::cancelTimeout();
    _single.stop();
}

void JCdaCoordinator::_report(const std::shared_ptr<JAddress>& address)
{
    if (_listener != nullptr) _listener->handleCdaFinished(address ? address : makeEmptyAddress(_config));
}

} // namespace sockets::jinet
