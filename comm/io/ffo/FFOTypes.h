#pragma once
// The records and listener interfaces shared by the fail-over (FFO) classes: the
// channel lists of a gateway, the fail-over parameters, the switch listener
// the monitor reports to, the server listener, the connections the group
// follows and the statistics the monitor keeps.

#include <array>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::io::ffo {

inline constexpr int64 kMicrosecondsPerSecond = 1000000;

// The channels of a gateway as four parallel lists; the number of channels is
// the length of ips. The isps list is also the key of the channel group.
struct FFOServerList
{
    std::vector<QvString> isps;
    std::vector<QvString> names;   // per channel; may be shorter than the others
    std::vector<QvString> ips;
    std::vector<int32> ports;

    int32 channelCount() const { return static_cast<int32>(ips.size()); }
};

// The fail-over parameters, copied whole. A margin equal to kDefaultMargin
// stands for 20; the monitor checks the ranges.
struct FFOParams
{
    static constexpr int32 kDefaultMargin = 2147483647;

    explicit FFOParams(int32 enabledFlag = 0) : enabled(enabledFlag) {}

    bool isEnabled() const { return (enabled & 0xff) != 0; }

    int32 enabled;
    int32 groupSetting = 2;
    int32 margin0 = kDefaultMargin;   // monitor parameter 0
    int32 margin1 = kDefaultMargin;   // 1
    int32 margin4 = kDefaultMargin;   // 4
    int32 margin5 = kDefaultMargin;   // 5
    int32 margin2 = kDefaultMargin;   // 2
    int32 margin3 = kDefaultMargin;   // 3
    int32 backoffSeconds = 60;
    int32 tokenSeconds = 600;
    int32 tokens = 4;
};

// What the monitor reports of a switch and a better channel. Called from the
// registry's work, never under a monitor's or group's lock.
class IFFOSwitchListener
{
public:
    virtual ~IFFOSwitchListener() = default;
    virtual void ffoNotify(int32 channel) = 0;
    // Round-trip estimates in ms before and after the switch for the old and the new channel.
    virtual void switchPerformance(int64 timeMicroseconds, int32 oldChannel, int32 newChannel, int32 beforeOld,
                                   int32 beforeNew, int32 afterOld, int32 afterNew) = 0;
};

// A server's owner: told when the group makes the server active or not, and
// when the group revokes it (0 refused, 1 cookie mismatch).
class IFFOServerListener
{
public:
    virtual ~IFFOServerListener() = default;
    virtual void activeChanged(bool active) = 0;
    virtual void revoked(int32 reason) = 0;
};

// A connection to one address of a group's active server, made by the
// reconnect worker.
class IFFOConnection
{
public:
    virtual ~IFFOConnection() = default;
    virtual void close() = 0;
};

// The monitor's statistics, in whole seconds.
struct FFOStatistics
{
    int32 secondsTotal = 0;
    int32 switchCount = 0;
    int32 secondsCurrentIsBest = 0;
    std::array<int32, 5> secondsActive{};
    int32 currentEstimate = 0;
    int32 currentChannel = -1;
};

// The round-trip samples of a group's channels (by position in its key list):
// the sample count, the sum of each channel's samples in seconds and, per pair
// of channels, the sum of the squared differences of their paired samples.
struct FFORoundTrips
{
    double samples = 0;
    double threshold = 0;
    std::vector<double> sums;
    std::vector<std::vector<double>> pairSums;

    double sumOf(int32 channel) const;
    double pairSumOf(int32 first, int32 second) const;
};

} // namespace comm::io::ffo
