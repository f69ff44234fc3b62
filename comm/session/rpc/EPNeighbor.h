#pragma once
// One gateway of an endpoint session. It keeps the gateway's addresses and its
// join ticket (16 random bytes at first, then the ticket of the last
// successful join), connects through its peer controller, and after a lost
// connection or a failed join rejoins with the stored ticket (method 2) when
// its reconnect timer fires: 2, 4, 8, 16 and then 30 seconds after each
// failure in a row, until a join succeeds. A security refusal of the join
// (9000, 9001) stops it for good. An idle connection (not in use, an idle
// timeout set) is closed when the idle timer fires. Its timers run on the
// session scheduler; everything runs on the session's thread.

#include <memory>

#include "comm/logging/SessionTag.h"
#include "comm/session/rpc/IPeerController.h"
#include "comm/session/rpc/IRpcNeighbor.h"
#include "comm/session/schedule/SessionTimer.h"
#include "comm/transport/rpc/ConnectStatus.h"

namespace comm::session::rpc {

class IEPSessionCore;

class EPNeighbor final : public IRpcNeighbor
{
public:
    static constexpr int32 kFirstReconnectDelay = 2;
    static constexpr int32 kMaxReconnectDelay = 30;
    static constexpr uint32 kTicketSize = 16;
    static constexpr int32 kRefusedJoin = 9000;
    static constexpr int32 kRefusedJoinToo = 9001;

    // The core is borrowed (it owns the neighbour manager that owns this).
    EPNeighbor(int32 neighborId, const ConnectProperties& properties, IEPSessionCore* core,
               std::unique_ptr<IPeerController> controller);
    ~EPNeighbor() override;

    // ePreconditionFailed (2021) for unusable addresses; eVerifyFailed (2022)
    // without a controller; the random generator's failure (2031 while it is
    // not seeded); else eNoError with a fresh ticket and the timers attached.
    int32 init();

    int32 getId() const override { return _id; }
    int32 getConnectionId() const override { return _controller ? _controller->getConnectionId() : 0; }
    int32 getKind() const override { return kNeighborKind; }
    bool acceptsConnectionEvents() const override { return true; }
    int32 getConnectivity() const override { return _connectivity; }
    // Unless refused: disconnected, status 2.
    void disconnect() override;
    // 2021 unless connecting or connected; eVerifyFailed (2022) for another
    // connection; else failed, and the reconnect timer armed with the next delay.
    int32 handleDisconnect(int32 connectionId) override;
    const config::ServerAddresses& getAddresses() const override { return _addresses; }
    bool isReconnectDue() const override { return _timers.hasFired(kReconnectTimer); }
    // 2021 unless disconnected or failed; else the join starts (method 2 after
    // a failure); a failure to start disconnects and is answered.
    int32 connect() override;
    // 2021 unless connecting; 2022 for another connection; the answer's result:
    // a success wires the channels in; a refusal stops for good; anything else
    // is a lost connection.
    int32 handleConnect(int32 connectionId, const ConnectResponse& response) override;
    bool isInUse() const override { return _inUse; }
    void setInUse() override { _inUse = true; }
    void clearInUse() override;
    const QvString& getTicketName() const override { return _ticketName; }
    int32 getStatus(int32 flags) const override;
    int32 getLastFailure() const override { return _lastFailure; }
    bool isIdleArmed() const override { return !_inUse && _idleTimeout > 0; }
    bool isIdleExpired() const override { return isIdleArmed() && _timers.hasFired(kIdleTimer); }
    int64 getIdleRemaining() const override { return isIdleArmed() ? _timers.remaining(kIdleTimer) : 0; }
    void setIdleTimeout(int32 seconds) override;
    // Unless refused: disconnected, status 1.
    void closeIdle() override;
    // Closes an expired idle connection, or reconnects when the reconnect timer
    // has fired (a failure is logged "runQuantum: error in reconnecting
    // neighbor" and answered).
    int32 runQuantum() override;

    const QvMemStore& getTicket() const { return _ticket; }
    int32 getReconnectDelay() const { return _reconnectDelay; }
    IPeerController* getController() const { return _controller.get(); }

private:
    static constexpr std::size_t kIdleTimer = 0;
    static constexpr std::size_t kReconnectTimer = 1;

    ConnectProperties _fillRequest() const;
    int32 _connect(const ConnectProperties& request);
    int32 _handleConnect(const ConnectResponse& response);
    void _disconnect(int32 status);
    // Period and start; 0 clears the timer.
    void _arm(std::size_t timer, int32 seconds);
    int64 _sessionId() const;

    int32 _id;
    IEPSessionCore* _core;
    std::unique_ptr<IPeerController> _controller;
    config::ServerAddresses _addresses;
    QvMemStore _ticket;
    bool _inUse = false;
    QvString _ticketName;
    int32 _connectivity = kDisconnected;
    int32 _lastFailure = QvError::eNoError;
    comm::transport::rpc::ConnectStatus _status;
    int32 _reconnectDelay = 0;
    int32 _idleTimeout = 0;
    schedule::SessionTimer _timers{2};
    int64 _sessionIdValue;
    logging::SessionTag _tag;
};

} // namespace comm::session::rpc
