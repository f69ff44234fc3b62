#pragma once
// The fail-over decision maker of one endpoint. It keeps a record per channel,
// limits switching with a back-off after every connect and a token bucket,
// refuses channels that recently gave trouble, and sends the statistics
// records 106 and 107. The monitor of the registry proposes the switches;
// without a registry the agent only tracks the current channel.
//
// Used from its endpoint's io thread. The monitor calls it through the switch
// listener from the registry's work, so the agent's state is guarded by one
// lock that it shares with the listener: the listener reaches the agent only
// under it, and is detached under it before the agent goes. The agent calls
// the monitor and the registry under that lock; they never call the listener
// under theirs.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/io/ffo/FFOMonitor.h"
#include "comm/io/ffo/FFOServer.h"
#include "comm/io/ffo/FFOTypes.h"

namespace comm::io::ffo {

class FFOSwitchListener;

class CFFOAgent
{
public:
    enum SwitchState : int32
    {
        kIdle = 0,
        kDecided = 1,
        kReconnecting = 2,
        kGivenUp = 3,
    };
    static constexpr int64 kTroubleSeconds = 15;
    static constexpr int32 kTroubleLimit = 2;
    static constexpr int32 kStatisticsRecordFormat = 1;
    static constexpr int32 kStatisticsRecord = 106;
    static constexpr int32 kSwitchPerformanceRecord = 107;

    struct ChannelRecord
    {
        int32 index = 0;
        QvString isp;
        QvString ip;
        int64 becameCurrent = 0;
        int64 lastSuccess = 0;
        int64 lastSwitchStart = 0;
        int32 considered = 0;
        int32 attempts = 0;
        int32 successes = 0;
        int32 madeCurrent = 0;
        int32 trouble = 0;
    };

    // Whole seconds since 1970; the platform clock when empty.
    using Clock = std::function<int64()>;

    explicit CFFOAgent(FFOServerList servers, Clock clock = {});
    ~CFFOAgent();
    CFFOAgent(const CFFOAgent&) = delete;
    CFFOAgent& operator=(const CFFOAgent&) = delete;

    // Does nothing when fail-over is disabled or there are fewer than 2
    // channels; else makes the listener, the monitor and the server of the
    // registry (a failure is logged and leaves the agent without a monitor),
    // and takes the margins, back-off and tokens.
    void Initialize(const FFOParams& params, uint8 flag);
    // A better channel from the monitor: starts a switch when decided.
    void ffoNotify(int32 channel);
    // eYes (1001) or eNo (1000).
    int32 _decideWhetherToSwitchIps(int32 channel);
    int32 decide();
    int32 schedulerShouldReconnect(int32& channel);
    void reconnectSwitch();
    void reconnectSuccess();
    void reconnectFailure(int32 step, int32 result, bool giveUp);
    void giveup();
    void schedulerTellsFFOtheCurrentIP(int32 channel);
    // Record 106 (only with verbose on).
    void logStatDB();
    void setVerbose(bool verbose);

    bool verbose() const;
    bool initialized() const;
    int32 state() const;
    int32 tokens() const;
    int32 currentChannel() const;
    std::vector<ChannelRecord> channels() const;
    std::shared_ptr<FFOMonitor> monitor() const;

private:
    void _updateCurrentIp(int32 channel);
    void _resetSwitch();
    bool _valid(int32 channel) const { return channel >= 0 && channel < static_cast<int32>(_channels.size()); }
    int64 _now() const { return _clock(); }
    // A line at level 1 when verbose, else 0.
    int32 _verboseLevel() const { return _verbose ? 1 : 0; }
    void _logOnce(int32 bit, const QvChar* format, int64 wait);
    void _dropListener();

    using Guard = std::lock_guard<std::recursive_mutex>;

    const std::shared_ptr<std::recursive_mutex> _lock = std::make_shared<std::recursive_mutex>();
    FFOParams _params;
    uint8 _flag = 0;
    bool _verbose = true;
    bool _initialized = false;
    std::shared_ptr<FFOSwitchListener> _listener;
    std::shared_ptr<FFOMonitor> _monitor;
    std::shared_ptr<FFOServer> _server;
    int32 _tokens = 4;
    int32 _maxTokens = 4;
    int64 _backoffSeconds = 60;
    int64 _tokenSeconds = 600;
    int64 _lastConnect = 0;
    int64 _lastToken = 0;
    uint32 _logOnceBits = 0;
    FFOServerList _servers;
    int32 _state = kIdle;
    int32 _current = -1;
    int32 _target = -1;
    int32 _lastConsidered = -1;
    std::vector<ChannelRecord> _channels;
    int64 _currentSet = 0;
    Clock _clock;
};

} // namespace comm::io::ffo
