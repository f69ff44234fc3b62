/*
 * Passes an endpoint driver's connect, switch and failure reports to the fail-over agent it owns.
 * It also keeps the current channel, the proposed channel and whether a switch is running. Most
 * methods do nothing, or answer ePreconditionFailed, when there is no agent.
 */
#include "comm/io/ffo/FFOAdaptor.h"

namespace comm::io::ffo {

namespace {

constexpr int32 kFirstDeviceError = 12000;
constexpr int32 kLastDeviceError = 12499;

} // namespace

// The proposed channel changes only on a yes answer. A no answer keeps the earlier proposal.
bool FFOAdaptor::shouldReconnect(int32& channel)
{
    if (!_agent) return false;
    if (_agent->schedulerShouldReconnect(channel) != QvStatus::eYes) return false;
    _proposed = channel;
    return true;
}

void FFOAdaptor::setVerbose(bool verbose)
{
    if (_agent) _agent->setVerbose(verbose);
    // The flag is stored even when there is no agent.
    _verbose = verbose;
}

int32 FFOAdaptor::init()
{
    if (_agent) return QvError::ePreconditionFailed;
    _agent = std::make_unique<CFFOAgent>(_servers, _clock);
    setVerbose(false);
    // Both channels return to -1, the same state that release leaves.
    _current = _proposed = -1;
    return QvError::eNoError;
}

int32 FFOAdaptor::start()
{
    if (!_agent) return QvError::ePreconditionFailed;
    _agent->Initialize(_params, 0);
    return QvError::eNoError;
}

void FFOAdaptor::release()
{
    _agent.reset();
    _current = _proposed = -1;
    _verbose = false;
}

int32 FFOAdaptor::connected(int32 channel)
{
    if (!_agent) return QvError::ePreconditionFailed;
    // During a switch, a connect counts as the switch's success. Otherwise it reports the channel
    // that the scheduler picked.
    if (_switching) {
        _agent->reconnectSuccess();
    } else {
        _agent->schedulerTellsFFOtheCurrentIP(channel);
    }
    _current = channel;
    _switching = false;
    // Initialize is called again after every connect, and its code is connected's result.
    return start();
}

void FFOAdaptor::startSwitch()
{
    if (!_agent) return;
    _agent->reconnectSwitch();
    _switching = true;
}

void FFOAdaptor::switchFailed(int32 result, bool giveUp)
{
    if (!_agent) return;
    // Example: 12000 and 12499 give step 1, as does eTimeout. 11999 and 12500 give step 2.
    const bool deviceError = result >= kFirstDeviceError && result <= kLastDeviceError;
    const int32 step = deviceError || result == QvError::eTimeout ? 1 : 2;
    _agent->reconnectFailure(step, result, giveUp);
    _switching = false;
}

void FFOAdaptor::logStatistics()
{
    if (_agent && _verbose) _agent->logStatDB();
}

} // namespace comm::io::ffo
