/*
 * Runs the phases for one target in order under one deadline. start builds the phases from freshly
 * read manual settings, wiring each to this coordinator as listener and to the shared collector,
 * and starts the first with what is left of the budget. Each phaseFinished either ends the run
 * with success when the collector holds a record or moves on to the next phase; running out of
 * phases or the timeout ends it with failure. _finish cancels the timeout, logs and hands the
 * target to the listener, while stop and timeout hand ended phases to a posted task so they are
 * released after the current call returns.
 */
#include "sockets/JInet/Cda/JSingleAddressCdaCoordinator.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Cda/ICdaListener.h"
#include "sockets/JInet/Cda/JCdaPhaseCoordinatorCDA.h"
#include "sockets/JInet/Cda/JCdaPhaseCoordinatorManual.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/ISchedulerTask.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kLogFunction = u"sockets::jinet::JSingleAddressCdaCoordinator";

// Holds phases that ended until the scheduler runs it.
class ReleasePhasesTask final : public jscheduler::ISchedulerTask
{
public:
    explicit ReleasePhasesTask(std::vector<std::shared_ptr<ICdaPhase>> phases) : _phases(std::move(phases)) {}
    void run(jscheduler::IScheduler&) override { _phases.clear(); }

private:
    std::vector<std::shared_ptr<ICdaPhase>> _phases;
};

} // namespace

JSingleAddressCdaCoordinator::JSingleAddressCdaCoordinator(std::shared_ptr<QvTickClock> tickClock)
    : JTimeoutHelper(tickClock), _tickClock(std::move(tickClock))
{
}

JSingleAddressCdaCoordinator::~JSingleAddressCdaCoordinator()
{
    _stopCurrentPhase();
}

void JSingleAddressCdaCoordinator::setConfig(std::shared_ptr<JInetConfig> config)
{
    _manualSettings.setConfig(config);
    _config = std::move(config);
}

void JSingleAddressCdaCoordinator::setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId)
{
    _target = std::move(target);
    _serverId = std::move(serverId);
}

void JSingleAddressCdaCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // Stopping and releasing first lets start be called again while a run is under way.
    _stopCurrentPhase();
    _releasePhases();
    _scheduler = &scheduler;
    startTimeout(scheduler, budgetMs);
    QvDebug::logMessage(1, kLogFunction, nullptr, u"Running CDA to %s, time left = %ums",
                        (_target ? _target->toString() : QvString()).getText(), budgetMs);

    _manualSettings.read();
    if (_manualSettings.isEnabled()) _appendPhase(std::make_shared<JCdaPhaseCoordinatorManual>(_tickClock));
    if (_manualSettings.useCda()) {
        const auto phase = std::make_shared<JCdaPhaseCoordinatorCDA>(_tickClock);
        if (_snifferCreators) {
            phase->setSnifferCreators(_snifferCreators);
        } else if (_config) {
            phase->setSnifferCreators(_config->getSnifferCreators());
        }
        phase->setPorts(_ports);
        _appendPhase(phase);
    }
    _current = 0;
    _runCurrentPhase();
}

void JSingleAddressCdaCoordinator::_appendPhase(const std::shared_ptr<ICdaPhase>& phase)
{
    phase->setConfig(_config);
    phase->setSpecStore(_specStore);
    phase->setAuthProvider(_authProvider);
    phase->setTarget(_target, _serverId);
    phase->setListener(this);
    phase->setResultCollector(_resultCollector);
    phase->setProtocol(_protocol);
    _phases.push_back(phase);
}

void JSingleAddressCdaCoordinator::_runCurrentPhase()
{
    // Past the last phase the run fails; start always builds at least one phase, since detection
    // is only left out when the manual entries are enabled.
    if (_current >= _phases.size()) {
        _finish(u"CDA to %s, failed");
        return;
    }
    // An expired deadline gives the phase a budget of 0 rather than a negative count.
    const int32 remaining = getDeadline().getRemainingMs();
    _phases[_current]->start(*_scheduler, remaining < 0 ? 0 : static_cast<uint32>(remaining));
}

void JSingleAddressCdaCoordinator::phaseFinished()
{
    // Without a collector no phase can end the run with success.
    if (_resultCollector == nullptr || _resultCollector->count() == 0) {
        ++_current;
        _runCurrentPhase();
        return;
    }
    // Marks no phase as current, so a later stop does not stop the phase that just finished.
    _current = _phases.size();
    _finish(u"CDA to %s, success");
}

void JSingleAddressCdaCoordinator::handleTimeout()
{
    _stopCurrentPhase();
    _releasePhases();
    _finish(u"CDA to %s, timeout");
}

void JSingleAddressCdaCoordinator::stop()
{
    cancelTimeout();
    _stopCurrentPhase();
    _releasePhases();
}

void JSingleAddressCdaCoordinator::_finish(const QvChar* format)
{
    cancelTimeout();
    QvDebug::logMessage(1, kLogFunction, nullptr, format, (_target ? _target->toString() : QvString()).getText());
    // The listener may start the next run from here.
    const std::shared_ptr<JAddress> target = _target;
    if (_listener != nullptr) _listener->handleCdaFinished(target);
}

void JSingleAddressCdaCoordinator::_stopCurrentPhase()
{
    if (_current < _phases.size()) _phases[_current]->stop();
    _current = _phases.size();
}

void JSingleAddressCdaCoordinator::_releasePhases()
{
    if (_phases.empty()) return;
    if (_scheduler != nullptr) {
        // The moved-from vector is cleared anyway; without a scheduler the phases are released
        // here at once.
        _scheduler->postTask(std::make_shared<ReleasePhasesTask>(std::move(_phases)));
    }
    _phases.clear();
    _current = 0;
}

} // namespace sockets::jinet
