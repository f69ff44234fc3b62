#pragma once
// The endpoint session's view of one gateway: its connection state, join
// ticket, idle handling and reconnection. Used on the session's thread.

#include "comm/config/ServerAddresses.h"
#include "comm/session/rpc/ConnectResponse.h"

namespace comm::session::rpc {

enum Connectivity : int32 { kDisconnected = 0, kConnecting = 1, kConnected = 2, kFailed = 3, kRefused = 4 };
// Connect status values of a neighbour.
enum NeighborStatus : int32
{
    kStatusConnected = 0,
    kStatusIdleClosed = 1,
    kStatusDisconnected = 2,
    kStatusRefused = 3,
};

class IRpcNeighbor
{
public:
    static constexpr int32 kNeighborKind = 3;

    virtual ~IRpcNeighbor() = default;
    virtual int32 getId() const = 0;
    virtual int32 getConnectionId() const = 0;
    virtual int32 getKind() const = 0;
    // Whether the neighbour manager may pass connection events to it.
    virtual bool acceptsConnectionEvents() const = 0;
    virtual int32 getConnectivity() const = 0;
    virtual void disconnect() = 0;
    virtual int32 handleDisconnect(int32 connectionId) = 0;
    virtual const config::ServerAddresses& getAddresses() const = 0;
    virtual bool isReconnectDue() const = 0;
    virtual int32 connect() = 0;
    virtual int32 handleConnect(int32 connectionId, const ConnectResponse& response) = 0;
    virtual bool isInUse() const = 0;
    virtual void setInUse() = 0;
    virtual void clearInUse() = 0;
    virtual const QvString& getTicketName() const = 0;
    // Flags 0, or a current status that has lasted its hold time: the current
    // status; otherwise the previous one.
    virtual int32 getStatus(int32 flags) const = 0;
    virtual int32 getLastFailure() const = 0;
    virtual bool isIdleArmed() const = 0;
    virtual bool isIdleExpired() const = 0;
    virtual int64 getIdleRemaining() const = 0;
    virtual void setIdleTimeout(int32 seconds) = 0;
    virtual void closeIdle() = 0;
    virtual int32 runQuantum() = 0;
};

} // namespace comm::session::rpc
