/*
 * Turns a group's round-trip samples into per-channel estimates and a best-channel choice, and
 * keeps switch statistics for one endpoint. The group side calls evaluate to pick _best and
 * notifyBest to tell the listener; the agent side calls switchTo, which counts the switch and
 * schedules checkSwitch 30 s later. checkSwitch then schedules reportSwitch after a random delay,
 * and each step runs through the registry's scheduler against the current group. All mutable state
 * sits under _lock, and group, registry and listener calls are made with it released.
 */
#include "comm/io/ffo/FFOMonitor.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <string>

#include "comm/io/ffo/CFFOMain.h"
#include "comm/io/ffo/FFOGroup.h"
#include "comm/logging/Log.h"

namespace comm::io::ffo {

namespace {

constexpr int32 kLargestValue = 2147483647;

// Even parameter ids (0, 2, 4) are the millisecond margins and odd ids are the percentage margins;
// setParameter uses this to pick the allowed range.
bool isAbsolute(int32 id)
{
    return id % 2 == 0;
}

// "12ms, 40ms": each estimate in decimal with "ms".
QvString estimatesText(const std::vector<int32>& estimates)
{
    std::u16string text;
    for (size_t i = 0; i < estimates.size(); ++i) {
        if (i > 0) text += u", ";
        const std::string digits = std::to_string(estimates[i]) + "ms";
        text.append(digits.begin(), digits.end());
    }
    return QvString(text.c_str());
}

// Truncates toward zero, so 2999999 µs gives 2.
int32 wholeSeconds(int64 microseconds)
{
    return static_cast<int32>(microseconds / kMicrosecondsPerSecond);
}

// Out-of-range or negative channels, including -1 before any switchTo, give 0 rather than failing.
int32 estimateAt(const std::vector<int32>& estimates, int32 channel)
{
    return channel >= 0 && static_cast<size_t>(channel) < estimates.size() ? estimates[channel] : 0;
}

} // namespace

FFOMonitor::FFOMonitor(std::vector<QvString> keys, std::shared_ptr<IFFOSwitchListener> listener,
                       std::weak_ptr<CFFOMain> registry)
    : _keys(std::move(keys)), _name(joinedText(_keys)), _listener(std::move(listener)), _registry(std::move(registry))
{
    _margins.fill(kDefaultMargin);
    // Statistics start at creation; _now gives 0 if the registry is already gone.
    _statisticsStart = _lastSwitch = _now();
}

FFOMonitor::~FFOMonitor()
{
    std::shared_ptr<FFOGroup> group;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // The group is moved out under the lock and removeMonitor runs after it is released, so
        // the group's lock is never taken while this one is held.
        group = std::move(_group);
    }
    if (group) group->removeMonitor(this);
}

int64 FFOMonitor::_now() const
{
    const auto registry = _registry.lock();
    return registry ? registry->nowMicroseconds() : 0;
}

std::shared_ptr<FFOGroup> FFOMonitor::_currentGroup() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _group;
}

void FFOMonitor::attach(const std::shared_ptr<FFOGroup>& group)
{
    std::shared_ptr<FFOGroup> former;
    {
        std::lock_guard<std::mutex> guard(_lock);
        former = std::exchange(_group, group);
    }
    if (former) former->removeMonitor(this);
    // shared_from_this requires the monitor to be owned by a shared_ptr, which the registry's
    // factory provides.
    group->addMonitor(shared_from_this());
}

double FFOMonitor::margin(int32 absoluteMs, int32 relativePercent, double currentMeanSeconds)
{
    const double relative = relativePercent / 100.0 * currentMeanSeconds;
    const double absolute = absoluteMs / 1000.0;
    // Example: 20 ms and 20 % with a current mean of 0.5 s give max(0.02, 0.1) = 0.1 s. With -50
    // ms they give min(-0.05, 0.1) = -0.05 s, so a negative absolute margin wins.
    return absolute >= 0 ? std::max(absolute, relative) : std::min(absolute, relative);
}

std::vector<int32> FFOMonitor::estimates() const
{
    const auto group = _currentGroup();
    const FFORoundTrips samples = group ? group->roundTrips() : FFORoundTrips{};
    std::vector<int32> values(_keys.size(), 0);
    // With no samples every channel reports 0, which the report and statistics code treat as no
    // estimate.
    if (samples.samples <= 0) return values;
    for (size_t i = 0; i < values.size(); ++i) {
        // Example: a sum of 3 over 100 samples gives 3 × 1000 / 100 = 30 ms.
        values[i] = static_cast<int32>(samples.sumOf(static_cast<int32>(i)) * 1000 / samples.samples);
    }
    return values;
}

void FFOMonitor::evaluate()
{
    const auto group = _currentGroup();
    if (!group) return;
    // The samples are copied from the group before this monitor's lock is taken, so the two locks
    // are never held together.
    const FFORoundTrips samples = group->roundTrips();
    std::lock_guard<std::mutex> guard(_lock);
    const int32 current = _current;
    if (current < 0) return;
    const double n = samples.samples;
    const int32 count = getChannelCount();
    if (current >= count || (!samples.sums.empty() && static_cast<size_t>(count) > samples.sums.size())) {
        // A count mismatch is only logged; evaluation still runs over this monitor's own channel
        // count.
        logging::log(3, u"FFO monitor and group mismatch (%s:%d)", u"" __FILE__, __LINE__);
    }
    const double currentMean = n > 0 ? samples.sumOf(current) / n : 0;
    std::vector<double> scores(count, 0);
    for (int32 i = 0; i < count; ++i) {
        // When channel 0 is current, every candidate uses margins 0 and 1. Otherwise candidate 0
        // uses margins 2 and 3, and every other candidate uses margins 4 and 5.
        const int32 pair = current == 0 ? 0 : (i == 0 ? 2 : 4);
        const double candidateMargin = margin(_margins[pair], _margins[pair + 1], currentMean);
        const double difference = samples.sumOf(i) - samples.sumOf(current);
        const double mean = n > 0 ? difference / n : 0;
        const double squares = i == current ? 0 : samples.pairSumOf(i, current);
        double deviation = 0;
        if (n > 1) {
            // mean × difference equals difference² / n, so this is the sample variance of the
            // paired differences when squares holds their sum of squares. A zero or negative
            // variance leaves deviation at 0.
            const double variance = (squares - mean * difference) / (n - 1);
            if (variance > 0) deviation = std::sqrt(variance);
        }
        // A t-like score for candidate minus current plus margin. The lower the score, the more
        // clearly the candidate beats current by more than the margin. Without spread the score is
        // 0.
        scores[i] = deviation > 0 ? std::sqrt(n) * (mean + candidateMargin) / deviation : 0;
    }
    int32 chosen = current;
    for (int32 i = 0; i < count; ++i) {
        // Picks the lowest score; ties keep the earlier choice, starting from current.
        if (scores[chosen] > scores[i]) chosen = i;
    }
    // A candidate replaces current only if its score is below the group's threshold. Example:
    // scores {0, -3.1} with threshold -2 pick channel 1; with threshold -4 current stays.
    _best = chosen == current || samples.threshold > scores[chosen] ? chosen : current;
}

void FFOMonitor::notifyBest()
{
    int32 best = -1;
    {
        std::lock_guard<std::mutex> guard(_lock);
        const int64 now = _now();
        if (_current != _best) {
            // The not-best period starts at the first evaluation that disagrees, but the listener
            // is told on every call while it lasts.
            if (_notBestStart == 0) _notBestStart = now;
            best = _best;
        } else if (_notBestStart != 0) {
            // The period ends when current matches best again, and its length is added to the
            // not-best total.
            _notBestTotal += now - _notBestStart;
            _notBestStart = 0;
        }
    }
    // Called outside the lock so the listener may call back into switchTo.
    if (best >= 0 && _listener) _listener->ffoNotify(best);
}

int32 FFOMonitor::switchTo(int32 channel)
{
    if (channel < 0 || channel >= getChannelCount()) return QvError::eBadParameter;
    int32 oldChannel = -1;
    bool verbose = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_current < 0) {
            // The first call only chooses the starting channel. It counts no switch, adds no
            // active time and schedules no check.
            _current = _best = channel;
            return QvError::eNoError;
        }
        if (channel == _current) return QvError::eNoError;
        const int64 now = _now();
        if (_notBestStart != 0) {
            _notBestTotal += now - _notBestStart;
            _notBestStart = 0;
        }
        oldChannel = _current;
        // Active time is kept only for the first five channels; higher channels still count as a
        // switch.
        if (oldChannel < kMaxTrackedChannels) _active[oldChannel] += now - _lastSwitch;
        ++_switchCount;
        _lastSwitch = now;
        _current = channel;
        verbose = _verbose;
        logging::log(verbose ? 1 : 0, u"FFO: switching to channel %d (was using %d) [%s]", channel, oldChannel,
                     _name.getText());
    }
    // getStatistics and estimates take locks of their own, so they run after this monitor's lock
    // is released.
    if (verbose) {
        FFOStatistics logged;
        getStatistics(logged);
    }
    // The estimates before the switch are captured now and compared with those 30 s later.
    std::vector<int32> before = estimates();
    _schedule(kCheckDelayMicroseconds, [oldChannel, channel, before](FFOMonitor& monitor) {
        monitor.checkSwitch(oldChannel, channel, before);
    });
    return QvError::eNoError;
}

void FFOMonitor::_schedule(int64 delayMicroseconds, std::function<void(FFOMonitor&)> step)
{
    const auto registry = _registry.lock();
    const auto group = _currentGroup();
    if (!registry || !group) return;
    // The step holds only a weak reference, so a pending check neither keeps the monitor alive nor
    // runs after it is gone.
    const std::weak_ptr<FFOMonitor> self = weak_from_this();
    const int32 code = registry->schedule(group, registry->nowMicroseconds() + delayMicroseconds, [self, step] {
        if (const auto monitor = self.lock()) step(*monitor);
    });
    // A scheduling failure is only logged, and that switch then gets no check or report.
    if (qvFailed(code)) logging::logResult(code, 2, u"FFOMonitor: failed to schedule the switch check");
}

void FFOMonitor::checkSwitch(int32 oldChannel, int32 newChannel, std::vector<int32> before)
{
    // A later switch away from newChannel cancels this check, so only a switch that is still in
    // effect is measured.
    if (getCurrentChannel() != newChannel) return;
    std::vector<int32> after = estimates();
    bool verbose = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        verbose = _verbose;
    }
    if (!verbose) return;
    logging::log(1, u"All FFO channels:");
    logging::log(1, u"%s %s", u" before:", estimatesText(before).getText());
    logging::log(1, u"%s %s", u" after: ", estimatesText(after).getText());
    const auto registry = _registry.lock();
    const int64 time = _now();
    // The report is spread over a random delay (below kReportDelaySeconds), but it carries the
    // time of this check, not the time it is sent.
    const int64 delay = registry ? int64{registry->random(kReportDelaySeconds)} * kMicrosecondsPerSecond : 0;
    _schedule(delay, [time, oldChannel, newChannel, before, after](FFOMonitor& monitor) {
        monitor.reportSwitch(time, oldChannel, newChannel, before, after);
    });
}

void FFOMonitor::reportSwitch(int64 timeMicroseconds, int32 oldChannel, int32 newChannel,
                              const std::vector<int32>& before, const std::vector<int32>& after)
{
    // Only the old and new channels are compared; estimateAt gives 0 for a channel missing from a
    // vector.
    const int32 beforeOld = estimateAt(before, oldChannel);
    const int32 beforeNew = estimateAt(before, newChannel);
    const int32 afterOld = estimateAt(after, oldChannel);
    const int32 afterNew = estimateAt(after, newChannel);
    bool verbose = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        verbose = _verbose;
    }
    if (verbose) {
        logging::log(5,
                     u"FFO Performance: switch[old=%d, new=%d], before[old=%dms, new=%dms], after[old=%dms, new=%dms]",
                     oldChannel, newChannel, beforeOld, beforeNew, afterOld, afterNew);
    }
    if (_listener) {
        _listener->switchPerformance(timeMicroseconds, oldChannel, newChannel, beforeOld, beforeNew, afterOld,
                                     afterNew);
    }
}

void FFOMonitor::logEstimates()
{
    bool log = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // The countdown runs even when not verbose, so logging resumes on the tenth call counted
        // since the last reset.
        if (--_estimatesCountdown > 0) return;
        _estimatesCountdown = 10;
        log = _verbose;
    }
    if (log) logging::log(0, u"%s %s", u"FFO RTT estimates:", estimatesText(estimates()).getText());
}

int32 FFOMonitor::getCurrentChannel() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _current;
}

int32 FFOMonitor::bestChannel() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _best;
}

void FFOMonitor::setVerbose(bool verbose)
{
    std::lock_guard<std::mutex> guard(_lock);
    _verbose = verbose;
}

int32 FFOMonitor::setParameter(int32 id, int32 value)
{
    if (id < 0 || id >= kParameterCount) return QvError::eBadParameter;
    // The largest 32-bit value resets the margin to its default of 20 instead of being
    // range-checked.
    if (value == kLargestValue) {
        value = kDefaultMargin;
    } else if (isAbsolute(id) ? (value < -100 || value > 1000) : (value < -20 || value > 200)) {
        return QvError::eBadParameter;
    }
    std::lock_guard<std::mutex> guard(_lock);
    _margins[id] = value;
    return QvError::eNoError;
}

int32 FFOMonitor::getParameter(int32 id, int32& out) const
{
    if (id < 0 || id >= kParameterCount) return QvError::eBadParameter;
    std::lock_guard<std::mutex> guard(_lock);
    out = _margins[id];
    return QvError::eNoError;
}

void FFOMonitor::resetStatistics()
{
    std::lock_guard<std::mutex> guard(_lock);
    const int64 now = _now();
    _statisticsStart = _lastSwitch = now;
    _switchCount = 0;
    // A running not-best period restarts at now instead of being dropped, so it is still ended by
    // notifyBest or switchTo.
    if (_notBestStart != 0) _notBestStart = now;
    _notBestTotal = 0;
    _active.fill(0);
}

FFOStatistics FFOMonitor::_statisticsLocked(int64 now, const std::vector<int32>& estimates) const
{
    FFOStatistics statistics;
    statistics.secondsTotal = wholeSeconds(now - _statisticsStart);
    statistics.switchCount = _switchCount;
    // A not-best period that is still open is counted up to now.
    const int64 notBest = _notBestTotal + (_notBestStart != 0 ? now - _notBestStart : 0);
    statistics.secondsCurrentIsBest = wholeSeconds(now - _statisticsStart - notBest);
    for (int32 i = 0; i < kMaxTrackedChannels; ++i) {
        // Channels beyond this monitor's count leave their slot as FFOStatistics sets it.
        if (i >= getChannelCount()) continue;
        // The current channel's time since its last switch is not yet in _active, so it is added
        // here.
        const int64 running = i == _current ? now - _lastSwitch : 0;
        statistics.secondsActive[i] = wholeSeconds(_active[i] + running);
    }
    statistics.currentEstimate = estimateAt(estimates, _current);
    statistics.currentChannel = _current;
    return statistics;
}

void FFOMonitor::getStatistics(FFOStatistics& out)
{
    // Estimates are read before the lock because they take the group's lock and this monitor's
    // own.
    const std::vector<int32> current = estimates();
    {
        std::lock_guard<std::mutex> guard(_lock);
        out = _statisticsLocked(_now(), current);
    }
    logging::log(5, u"FFO: Statistics for instance [%s]", _name.getText());
    logging::log(5, u"FFO: _secondsTotal=%d", out.secondsTotal);
    logging::log(5, u"FFO: _switchCount=%d", out.switchCount);
    logging::log(5, u"FFO: _secondsCurrentIsBest=%d", out.secondsCurrentIsBest);
    for (int32 i = 0; i < kMaxTrackedChannels; ++i) {
        logging::log(5, u"FFO: _secondsActive[%d]=%d", i, out.secondsActive[i]);
    }
    logging::log(5, u"FFO: currentIp=%d  its RTT=%d", out.currentChannel, out.currentEstimate);
}

} // namespace comm::io::ffo
