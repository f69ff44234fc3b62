#pragma once
// The detection details that travel beside a detected connection method, held by
// shared pointer: whether its plan pings the gateway, the stage kinds of the plan,
// the challenges of the last 401 or 407 answer and the gateway ping times.

#include <cstddef>
#include <utility>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

struct JSpecExtra
{
    // The header fields of an HTTP answer as name and value, in the order received.
    using HeaderFields = std::vector<std::pair<QvString, QvString>>;

    // The challenges kept of one answer: a peer may send thousands.
    static constexpr std::size_t kMaxChallenges = 16;

    // Told of every HTTP answer of a CONNECT or HTTP stage: 401 keeps the challenges
    // of the "WWW-Authenticate" fields, 407 those of the "Proxy-Authenticate" fields
    // (names compared ignoring case; a field listing several gives each), the first
    // kMaxChallenges in order, with the status; any other status empties the list
    // and sets 0.
    void captureChallenges(int32 status, const HeaderFields& headers);

    bool ping = false;
    uint32 stageKinds = 0;
    int32 challengeStatus = 0;
    std::vector<QvString> challenges;
    std::vector<uint32> pingTimes; // round-trip times in milliseconds
};

} // namespace sockets::jinet
