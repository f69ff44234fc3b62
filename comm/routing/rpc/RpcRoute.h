#pragma once
// The routing part of every RPC header: the message id, the hops a message has
// passed, its timeout, the client and the channel. It travels as the nested
// "requestRoute" or "responseRoute" container of a header. Hop credentials and
// sender ids are carried and copied as they are; nothing here grants anything
// by them.

#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvContainer;

namespace comm::routing::rpc {

struct RpcHop
{
    int32 senderId = 0;
    QvString routerId;
    int64 credentials = 0;
};

struct RpcRoute
{
    static constexpr int32 kDefaultTimeoutSeconds = 100;

    int32 messageId = 0;
    std::vector<RpcHop> hops;
    // Both take "currentHop" when a route is read; only currentHop is written.
    int32 arrivalHop = 0;
    int32 currentHop = 0;
    int32 timeout = kDefaultTimeoutSeconds;
    // "EPRpcClientId"; empty means absent.
    QvString clientId;
    // 0 or below: none.
    int32 channel = 0;
    // The id came from the older key "EPSequence" and is written back there.
    bool legacySequence = false;

    // Empties the hop list and zeroes both hop counters.
    void clearHops();

    // Writes the route keys into the container: "messageId" (or "EPSequence"),
    // "currentHop", "timeout" always; "hops" when not empty, "EPRpcClientId" when
    // not empty, "channel" when above 0. The first container failure is answered.
    int32 write(QvContainer& route) const;
    // Reads them: "messageId" when present, else the required "EPSequence";
    // "hops" present but empty is eBadStatus (2019); a missing required key or a
    // member of the wrong type is the container's failure. The first failure ends
    // the read.
    int32 read(const QvContainer& route);
};

} // namespace comm::routing::rpc
