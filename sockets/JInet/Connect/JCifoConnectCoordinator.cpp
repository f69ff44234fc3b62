/*
 * Runs one connect director per address in a list. start arms the budget and the minimum time and
 * picks the socket creator; with several addresses it then waits for the connect semaphore before
 * calling onGranted. onGranted starts the first director and a periodic tick, and onPeriod starts
 * each later address from the fourth tick on. failed counts down the active directors and ends the
 * run at once when a proxy refuses authentication. When every address has failed, the run gives
 * up, but only once the minimum time has passed, whichever of the two comes last.
 */
#include "sockets/JInet/Connect/JCifoConnectCoordinator.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/IConnectAdvisoryListener.h"
#include "sockets/JInet/Connect/ISocketConnectionListener.h"
#include "sockets/JInet/Connect/JConnectDirector.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JAsyncSemaphoreLock.h"
#include "sockets/JScheduler/JPeriodicTask.h"

namespace sockets::jinet {
namespace {

// The record's protocol index that runs over UDP.
constexpr uint8 kUdpProtocol = 2;

} // namespace

JCifoConnectCoordinator::JCifoConnectCoordinator(std::shared_ptr<QvTickClock> tickClock)
    : JConnectCoordinatorBase(std::move(tickClock))
{
}

JCifoConnectCoordinator::~JCifoConnectCoordinator()
{
    // The semaphore place, held or awaited, is given back before the tick stops.
    if (_semaphoreLock) _semaphoreLock->release();
    stopTicks();
}

void JCifoConnectCoordinator::setAddresses(std::vector<std::shared_ptr<JAddress>> addresses, uint32 baseIndex)
{
    _addresses = std::move(addresses);
    _baseIndex = baseIndex;
}

void JCifoConnectCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // The budget ends the run as a timeout; the minimum timer only decides when an all-failed run
    // may give up.
    JConnectCoordinatorBase::startTimeout(scheduler, budgetMs);
    JMinTimeoutHelper::startTimeout(scheduler, kMinimumTimeMs);
    // The counters and flags are reset here and again in onGranted, so a restart carries nothing
    // over from the run before.
    _startedCount = _activeCount = _tickCount = 0;
    _started = _minTimeElapsed = _allFailed = false;
    // The directors of an earlier run were cancelled by its outcome.
    _directors.clear();
    // Without a config the socket creator set earlier stays. UDP records, protocol index 2, get
    // the UDP creator; every other record gets the TCP creator with the flag.
    if (getConfig()) {
        setSocketCreator(getSpec() && getSpec()->protocol == kUdpProtocol
                             ? getConfig()->createUdpSocketCreator()
                             : getConfig()->createTcpSocketCreator(getTcpCreatorFlag()));
    }
    // A single address, or no config to supply the semaphore, skips the wait and starts at once.
    if (_addresses.size() > 1 && getConfig()) {
        // The lock is made once and reused on later starts; the grant comes back through
        // onGranted.
        if (!_semaphoreLock) {
            _semaphoreLock = std::make_shared<jscheduler::JAsyncSemaphoreLock>(getConfig()->getConnectSemaphore(), this);
        }
        _semaphoreLock->acquire(scheduler);
        return;
    }
    onGranted();
}

void JCifoConnectCoordinator::onGranted()
{
    // A strong reference held for the whole call keeps the coordinator alive if an outcome
    // reported during it drops the last outside owner; the other handlers do the same.
    const auto self = weak_from_this().lock();
    _startedCount = _activeCount = _tickCount = 0;
    _started = true;
    // Any earlier tick is stopped first, so only one periodic task runs, and its count starts from
    // the grant.
    if (_addresses.size() > 1) {
        stopTicks();
        _periodTask = std::make_shared<jscheduler::JPeriodicTask>(this);
        getScheduler()->schedulePeriodic(_periodTask, kTickMs);
    }
    startNextDirector();
}

void JCifoConnectCoordinator::onPeriod()
{
    const auto self = weak_from_this().lock();
    ++_tickCount;
    // Ticks 1 to 3 do nothing. Tick 4 starts the second address at about 4 s and tick 5 the third;
    // once every address has started, startNextDirector returns at once.
    if (_tickCount >= kFirstStartingTick) startNextDirector();
}

void JCifoConnectCoordinator::startNextDirector()
{
    // An empty list starts no director.
    if (_startedCount >= _addresses.size()) return;
    const std::shared_ptr<JAddress>& address = _addresses[_startedCount];
    // Example: with base index 10, the third address (startedCount 2) gets index 12.
    const uint32 index = _baseIndex + _startedCount;
    if (isVerbose()) {
        QvDebug::logMessage(0, u"sockets::jinet::JCifoConnectCoordinator::startNextDirector()", nullptr,
                            u"%sStart connect to %s (index=%u)", getLogPrefix().getText(),
                            address ? address->toString().getText() : u"", index);
    }
    // Counted and kept before it starts: a director may fail before start returns,
    // and its failure must find itself among the started ones.
    const std::shared_ptr<JConnectDirector> director = makeDirector(address, index, isVerbose());
    ++_activeCount;
    ++_startedCount;
    _directors.push_back(director);
    startDirector(*director);
}

std::shared_ptr<JAddress> JCifoConnectCoordinator::getAddress(int32 index) const
{
    // int64 keeps index minus base from wrapping; for example, index 3 with base 10 gives -7 and
    // so null.
    const int64 position = static_cast<int64>(index) - static_cast<int64>(_baseIndex);
    if (position < 0 || position >= static_cast<int64>(_addresses.size())) return nullptr;
    return _addresses[static_cast<std::size_t>(position)];
}

void JCifoConnectCoordinator::cancel()
{
    const auto self = weak_from_this().lock();
    if (_semaphoreLock) _semaphoreLock->release();
    // A copy: a cancelled director reports at once.
    const std::list<std::shared_ptr<JConnectDirector>> directors = _directors;
    for (const std::shared_ptr<JConnectDirector>& director : directors) director->cancel();
    stopTicks();
    JMinTimeoutHelper::cancelTimeout();
    JConnectCoordinatorBase::cancelTimeout();
}

void JCifoConnectCoordinator::stopTicks()
{
    if (!_periodTask) return;
    // The member is moved out first, so a re-entrant call finds no task; the owner is cleared
    // before the task is removed.
    const std::shared_ptr<jscheduler::JPeriodicTask> task = std::move(_periodTask);
    task->setOwner(nullptr);
    if (getScheduler() != nullptr) getScheduler()->removeTask(task);
}

void JCifoConnectCoordinator::onConnectedAt(int32 index)
{
    // An unset or expired tracker is skipped.
    if (const auto tracker = _tracker.lock()) tracker->connectedAt(index);
}

void JCifoConnectCoordinator::failed(uint32 index, const QvResult& result)
{
    const auto self = weak_from_this().lock();
    result.logInfo(u"%sConnect to %s failed", getLogPrefix().getText(), addressText(static_cast<int32>(index)).getText());
    // Guarded so that an extra failure report cannot wrap the unsigned count.
    if (_activeCount > 0) --_activeCount;
    // The proxy refused the credentials it asked for (the HTTP layer's "invalid user
    // credentials"), or no authenticator had any: the request may come back with others.
    if (result.getCode() == QvNetworkError::eAuthError || result.getCode() == QvError::eNoAccess) {
        // Cancelling first stops the other directors before the listener hears of the failure;
        // eNoAccess is reported as eAuthError too.
        cancel();
        if (const auto listener = lockListener()) listener->connectionFailed(QvNetworkError::eAuthError, static_cast<int32>(index));
        return;
    }
    // Every address started and none still active means all have failed. Example: with three
    // addresses, a first failure at 2 s finds startedCount 1 and does not give up.
    if (_activeCount == 0 && _startedCount >= _addresses.size()) {
        _allFailed = true;
        // Before the minimum time has passed, handleMinTimeout gives up later through _allFailed.
        if (_minTimeElapsed) giveUp();
    }
}

void JCifoConnectCoordinator::handleMinTimeout()
{
    const auto self = weak_from_this().lock();
    _minTimeElapsed = true;
    if (_allFailed) giveUp();
}

void JCifoConnectCoordinator::giveUp()
{
    QvDebug::logMessage(2, u"sockets::jinet::JCifoConnectCoordinator::giveUp()", nullptr, u"%sConnect failed",
                        getLogPrefix().getText());
    cancel();
    if (const auto tracker = _tracker.lock()) tracker->connectFailed();
    if (const auto listener = lockListener()) listener->connectionFailed(QvNetworkError::eConnectError, -1);
}

void JCifoConnectCoordinator::handleTimeout()
{
    const auto self = weak_from_this().lock();
    // The log text tells the three cases apart: the run was granted and timed out; a record was
    // given but the run was never granted, so it was still waiting for the semaphore; or no record
    // was given at all.
    const QvChar* format = _started ? u"%sConnect timeout" : getSpec() ? u"%sToo many connects" : u"%sNo connection";
    QvDebug::logMessage(2, u"sockets::jinet::JCifoConnectCoordinator::handleTimeout()", nullptr, format,
                        getLogPrefix().getText());
    cancel();
    if (const auto tracker = _tracker.lock()) tracker->connectFailed();
    // Index -1 is reported because no single address caused the timeout.
    if (const auto listener = lockListener()) listener->connectionFailed(QvError::eTimeout, -1);
}

} // namespace sockets::jinet
