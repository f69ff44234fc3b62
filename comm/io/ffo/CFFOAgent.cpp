/*
 * Decides when one endpoint switches to another channel, and keeps the per-channel records. A
 * proposal arrives at ffoNotify and must pass _decideWhetherToSwitchIps and then decide (back-off
 * first, then tokens); it leaves the agent in kDecided with a target. The scheduler then asks
 * schedulerShouldReconnect, announces reconnectSwitch and ends with reconnectSuccess or
 * reconnectFailure, which return the state to idle unless giveup has made kGivenUp stick. Every
 * public method takes the shared recursive lock, so the nested calls among them re-enter it.
 */
#include "comm/io/ffo/CFFOAgent.h"

#include "comm/io/ffo/CFFOMain.h"
#include "comm/io/ffo/FFOCreators.h"
#include "comm/io/ffo/FFOGroup.h"
#include "comm/io/ffo/FFOSwitchListener.h"
#include "comm/logging/Log.h"
#include "comm/logging/SimpleTag.h"
#include "comm/stats/StatisticsRecords.h"
#include "comm/time/PlatformTime.h"

namespace comm::io::ffo {

namespace {

// Bits of _logOnceBits: each refusal reason is logged at the verbose level once, until
// _updateCurrentIp or _resetSwitch clears the bits.
constexpr uint32 kBackoffLogged = 1u << 0;
constexpr uint32 kNoTokenLogged = 1u << 1;

// The agent's times are wall-clock seconds, which can step back: a negative
// time since an earlier reading counts as long elapsed, so that a step back
// neither holds the back-off and the tokens until the clock has caught up nor
// makes an old switch look recent.
bool elapsedAtLeast(int64 since, int64 seconds)
{
    // With seconds 60: since 30 gives false, since 60 or 90 gives true, and since -5 gives true.
    return since < 0 || since >= seconds;
}

// The agent's lines carry their class in the text.
const logging::SimpleTag& untagged()
{
    static const logging::SimpleTag tag(u"");
    return tag;
}

} // namespace

// One record per channel, numbered from 0. The ISP name is taken only where the list has one for
// that index; the address is always taken.
CFFOAgent::CFFOAgent(FFOServerList servers, Clock clock)
    : _servers(std::move(servers)), _clock(clock ? std::move(clock) : Clock(comm::time::nowSeconds))
{
    for (int32 i = 0; i < _servers.channelCount(); ++i) {
        ChannelRecord record;
        record.index = i;
        if (static_cast<size_t>(i) < _servers.isps.size()) record.isp = _servers.isps[i];
        record.ip = _servers.ips[i];
        _channels.push_back(std::move(record));
    }
}

CFFOAgent::~CFFOAgent()
{
    const Guard guard(*_lock);
    _dropListener();
}

bool CFFOAgent::verbose() const
{
    const Guard guard(*_lock);
    return _verbose;
}

bool CFFOAgent::initialized() const
{
    const Guard guard(*_lock);
    return _initialized;
}

int32 CFFOAgent::state() const
{
    const Guard guard(*_lock);
    return _state;
}

int32 CFFOAgent::tokens() const
{
    const Guard guard(*_lock);
    return _tokens;
}

int32 CFFOAgent::currentChannel() const
{
    const Guard guard(*_lock);
    return _current;
}

std::vector<CFFOAgent::ChannelRecord> CFFOAgent::channels() const
{
    const Guard guard(*_lock);
    return _channels;
}

std::shared_ptr<FFOMonitor> CFFOAgent::monitor() const
{
    const Guard guard(*_lock);
    return _monitor;
}

void CFFOAgent::_dropListener()
{
    if (_listener) _listener->detach();
    _listener.reset();
}

void CFFOAgent::Initialize(const FFOParams& params, uint8 flag)
{
    const Guard guard(*_lock);
    _params = params;
    _flag = flag;
    // The parameters and the flag are stored even when one of the early returns is taken.
    if (!_params.isEnabled() || _servers.channelCount() < 2) return;
    if (_initialized) {
        logging::log(2, u"CFFOAgent: Ignoring an attempt to reinitialize");
        return;
    }
    // From here the agent counts as initialized even if a creation below fails, so any later call
    // is ignored.
    _initialized = true;
    logging::log(1, u"CFFOAgent: Initialize.");

    std::shared_ptr<CFFOMain> registry;
    CFFOMain::current(registry);
    // Without an installed registry the listener starts from time 0, and no group setting is
    // applied below.
    _listener = std::make_shared<FFOSwitchListener>(*this, _lock, registry ? registry->nowMicroseconds() : 0);
    QvResult made = createFFOMonitor(_servers, _listener, _monitor);
    if (made.failed()) {
        logging::logResult(made, 3, untagged(), u"CFFOAgent: Failed to create monitor for lower FFO layer");
        _dropListener();
        return;
    }
    _monitor->setVerbose(_verbose);
    made = createFFOServer(_servers, true, std::make_shared<IgnoringServerListener>(), _server);
    if (made.failed()) {
        logging::logResult(made, 3, untagged(), u"CFFOAgent: Failed to create server for lower FFO layer");
        _dropListener();
        return;
    }
    std::shared_ptr<FFOGroup> group;
    if (registry && registry->getGroup(_servers.isps, group).succeeded()) {
        group->setSetting(static_cast<uint32>(_params.groupSetting));
    }
    // Pairs of monitor parameter number and margin, applied in this order: 0, 1, 4, 5, 2, 3.
    const int32 margins[][2] = {{0, _params.margin0}, {1, _params.margin1}, {4, _params.margin4},
                                {5, _params.margin5}, {2, _params.margin2}, {3, _params.margin3}};
    for (const auto& margin : margins) _monitor->setParameter(margin[0], margin[1]);
    _backoffSeconds = _params.backoffSeconds;
    _tokenSeconds = _params.tokenSeconds;
    // The token bucket starts full.
    _tokens = _maxTokens = _params.tokens;
    // A current channel that was reported before initialization is passed to the monitor now and
    // given new timestamps.
    if (_valid(_current)) _updateCurrentIp(_current);
}

void CFFOAgent::_updateCurrentIp(int32 channel)
{
    // The channel is stored and sent to the monitor even when out of range, such as -1; only a
    // valid channel is timestamped and counted.
    _current = channel;
    if (_monitor) {
        _monitor->switchTo(channel);
        if (_verbose) logging::log(0, u"CFFOAgent:_updateCurrentIp. tell lower FFO that now using %d", channel);
    }
    if (_valid(channel)) {
        const int64 now = _now();
        _channels[channel].becameCurrent = now;
        _lastConnect = now;
        _currentSet = now;
        ++_channels[channel].madeCurrent;
    }
    // A new current channel lets each refusal reason be logged once again.
    _logOnceBits = 0;
}

void CFFOAgent::ffoNotify(int32 channel)
{
    const Guard guard(*_lock);
    if (_decideWhetherToSwitchIps(channel) != QvStatus::eYes) return;
    logging::log(_verboseLevel(), u"CFFOAgent:ffoNotify start switch: ip%d to ip%d.  (tokens left=%d)", _current,
                 channel, _tokens);
    _target = channel;
    _state = kDecided;
    // decide has already spent a token for this switch.
    ++_channels[channel].attempts;
    _channels[channel].lastSwitchStart = _now();
}

int32 CFFOAgent::_decideWhetherToSwitchIps(int32 channel)
{
    const Guard guard(*_lock);
    if (_verbose) logging::log(0, u"CFFOAgent:_decideWhetherToSwitchIps check if switch to ip%d", channel);
    if (!_valid(channel)) return QvStatus::eNo;
    // Counted before the checks below, so refused proposals are counted too.
    ++_channels[channel].considered;
    _lastConsidered = channel;
    if (channel == _current || _state != kIdle) return QvStatus::eNo;
    // A channel reaches the limit after two quick departures, each recorded by
    // schedulerTellsFFOtheCurrentIP.
    if (_channels[channel].trouble >= kTroubleLimit) {
        if (_verbose) {
            logging::log(0, u"CFFOAgent:_decideWhetherToSwitchIps NOT changing because of previous sesson trouble");
        }
        return QvStatus::eNo;
    }
    return decide();
}

void CFFOAgent::_logOnce(int32 bit, const QvChar* format, int64 wait)
{
    // The wait is cut to int32 for the %d format. A verbose agent writes the line at level 0 every
    // time, and the first time per bit also at level 1.
    const int32 seconds = static_cast<int32>(wait);
    if (_verbose) logging::log(0, format, seconds);
    if ((_logOnceBits & static_cast<uint32>(bit)) != 0) return;
    _logOnceBits |= static_cast<uint32>(bit);
    logging::log(_verboseLevel(), format, seconds);
}

int32 CFFOAgent::decide()
{
    const Guard guard(*_lock);
    const int64 now = _now();
    const int64 sinceConnect = now - _lastConnect;
    // Example: last connect at 1000, now 1030, back-off 60. Only 30 seconds have elapsed, so it
    // refuses and reports 30 seconds to wait.
    if (!elapsedAtLeast(sinceConnect, _backoffSeconds)) {
        _logOnce(kBackoffLogged, u"CFFOAgent:decide NOT changing due to recent connect. backoff for %d sec",
                 _backoffSeconds - sinceConnect);
        return QvStatus::eNo;
    }
    const int64 sinceToken = now - _lastToken;
    // At most one token is added per call, and only once more than _tokenSeconds have passed since
    // the last spent token. Example: 0 of 4 tokens, 600 seconds, last token at 1000; now 1601 adds
    // one, which is then spent, and the next refill counts from 1601.
    if (_tokens < _maxTokens && (sinceToken < 0 || sinceToken > _tokenSeconds)) ++_tokens;
    if (_tokens > 0) {
        --_tokens;
        _lastToken = now;
        return QvStatus::eYes;
    }
    _logOnce(kNoTokenLogged, u"CFFOAgent:decide NOT changing because no tokens. expect one in %d sec",
             _tokenSeconds + _lastToken - now);
    return QvStatus::eNo;
}

int32 CFFOAgent::schedulerShouldReconnect(int32& channel)
{
    const Guard guard(*_lock);
    // The target is handed out even when the answer is eNo.
    channel = _target;
    if (_state != kDecided) return QvStatus::eNo;
    // The back-off here counts from when the current channel was last set, which may have changed
    // after the switch was decided; a set that is too recent cancels the switch.
    if (elapsedAtLeast(_now() - _currentSet, _backoffSeconds)) return QvStatus::eYes;
    logging::log(1, u"CFFOAgent:schedulerShouldReconnect. aborting FFO switch, since recently connected");
    _resetSwitch();
    return QvStatus::eNo;
}

void CFFOAgent::_resetSwitch()
{
    // kGivenUp stays; every other state returns to idle.
    if (_state != kGivenUp) _state = kIdle;
    _target = -1;
    _logOnceBits = 0;
}

void CFFOAgent::reconnectSwitch()
{
    const Guard guard(*_lock);
    if (_state != kGivenUp) _state = kReconnecting;
    logging::log(_verboseLevel(), u"CFFOAgent: FFO reconnect switch to ip%d", _target);
}

void CFFOAgent::reconnectSuccess()
{
    const Guard guard(*_lock);
    logging::log(_verboseLevel(), u"CFFOAgent: reconnect SUCCESS  [from %d? to %d] ", _current, _target);
    const int32 target = _target;
    // Without a valid target, only the switch is reset.
    if (_valid(target)) {
        ++_channels[target].successes;
        _channels[target].lastSuccess = _now();
        _updateCurrentIp(target);
    }
    _resetSwitch();
}

void CFFOAgent::reconnectFailure(int32 step, int32 result, bool giveUp)
{
    const Guard guard(*_lock);
    logging::log(_verboseLevel(), u"CFFOAgent: reconnect FAILURE  [from %d? to %d] ", _current, _target);
    logging::logResult(result, 3, u"CFFOAgent:switch FAILED at step %d  [from %d? to %d] ", step, _current, _target);
    _resetSwitch();
    if (giveUp) giveup();
}

void CFFOAgent::giveup()
{
    const Guard guard(*_lock);
    _state = kGivenUp;
    logging::log(1, u"CFFOAgent::giveup - no more FFO because of MCS response");
}

void CFFOAgent::schedulerTellsFFOtheCurrentIP(int32 channel)
{
    const Guard guard(*_lock);
    logging::log(_verboseLevel(), u"CFFOAgent:schedulerTellsFFOtheCurrentIP  old=%d new=%d", _current, channel);
    if (_state != kGivenUp) _state = kIdle;
    if (_valid(_current)) {
        ChannelRecord& left = _channels[_current];
        // The channel being left gains a trouble mark when its last successful switch is under 15
        // seconds old. Example: a success at 1000 and a new channel reported at 1010 counts one.
        if (left.successes > 0 && !elapsedAtLeast(_now() - left.lastSuccess, kTroubleSeconds)) ++left.trouble;
    }
    _updateCurrentIp(channel);
}

void CFFOAgent::logStatDB()
{
    const Guard guard(*_lock);
    // Sends nothing unless verbose and with a monitor; the ten values go in the fixed order below.
    if (!_verbose || !_monitor) return;
    logging::log(5, u"FFO: logStatDB");
    FFOStatistics statistics;
    _monitor->getStatistics(statistics);
    const int32 values[] = {statistics.switchCount,      statistics.secondsCurrentIsBest, statistics.secondsTotal,
                            statistics.secondsActive[0], statistics.secondsActive[1],     statistics.secondsActive[2],
                            statistics.secondsActive[3], statistics.secondsActive[4],     statistics.currentEstimate,
                            statistics.currentChannel};
    comm::stats::recordStatistics(kStatisticsRecordFormat, kStatisticsRecord, values, 10);
}

void CFFOAgent::setVerbose(bool verbose)
{
    const Guard guard(*_lock);
    _verbose = verbose;
    if (_monitor) _monitor->setVerbose(verbose);
}

} // namespace comm::io::ffo
