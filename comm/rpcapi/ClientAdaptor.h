#pragma once
// The object through which application code calls a neighbour's RPC services:
// one request at a time, the calling thread blocked until the response comes,
// the time-out expires, or the call is cancelled or closed. Responses arrive on
// the client's delivery stream (receiveResponse), or straight from the
// session's thread when nothing waits on that stream (tryReceiveResponse);
// cancel, close and dissociate may come from any thread. The agent keeps a plain pointer to the client, so
// the owner dissociates it before letting it go (dissociation returns once
// nothing runs on the client's stream).

#include <atomic>
#include <memory>

#include "comm/logging/SessionTag.h"
#include "comm/rpcapi/IRpcAgent.h"
#include "runtime/Shared/Code/IFoundationObject.h"
#include "runtime/Shared/Threads/QvCondition.h"
#include "runtime/Shared/Threads/QvMutex.h"

namespace comm::rpcapi {

class ClientAdaptor : public IFoundationObject
{
public:
    enum State : int32 { kCreated = 0, kReady = 1, kWaiting = 2, kClosed = 3, kDissociated = 4 };
    enum Outcome : int32 { kResponded = 0, kTimedOut = 1, kCancelled = 2, kEnded = 3, kPending = 4 };

    ClientAdaptor(int32 clientId, int32 neighbourId, IRpcAgent* agent);
    ~ClientAdaptor() override;

    int32 getClientId(int32& out) const;
    int32 getNeighborId(int32& out) const;
    int32 getState(int32& out);
    // Posts the request and waits at most its timeout (a negative one counts
    // as 0). The response's transport status, 8000-8099 given as 2000; 2024
    // timed out, 2028 cancelled, 2014 closed, 2011 over the hard size limit,
    // 2021 not ready (also while another invoke waits), 2002 no request, or the
    // agent's failure to post. The request is cancelled in the agent at the end.
    int32 invoke(const RpcCallRequestPtr& request, RpcResponsePtr& response);
    // Ends a waiting invoke with 2028.
    int32 cancel();
    int32 getStream();
    void setStream(int32 stream);
    // The id the agent gave the request of the call in progress; set by the
    // adaptor agent while invoke posts it.
    void setRequestId(int32 requestId);
    // Only the waiting invoke whose request this is (by its message id) takes
    // the response: 2000; else 2019, and the response is counted, logged at
    // level 2 and dropped (an answer that comes after its call ended must not
    // end the next call).
    int32 receiveResponse(const comm::routing::rpc::RpcMessagePtr& request, const RpcResponsePtr& response);
    // receiveResponse for a thread that must not wait for the client's lock
    // (the session's own thread): false, with nothing done, when another thread
    // holds the lock or the calling thread already does.
    bool tryReceiveResponse(const comm::routing::rpc::RpcMessagePtr& request, const RpcResponsePtr& response);
    // The responses dropped by receiveResponse.
    int64 droppedResponses() const { return _droppedResponses.load(); }

    // 2021 unless just created; 2002 without an agent.
    int32 init();
    // Ends a waiting invoke with 2014; markClosed refuses every later invoke.
    void close(bool markClosed);
    // Ends a waiting invoke, lets go of the agent and has it forget the client.
    int32 dissociate();

private:
    // The caller holds the lock.
    int32 _checkLimits(const RpcCallRequest& request);
    void _wake(Outcome outcome);
    // Stores the response of the waiting call (2000) or drops it (2019).
    int32 _takeResponse(const comm::routing::rpc::RpcMessagePtr& request, const RpcResponsePtr& response);
    // Waits until the outcome is no longer pending or the time is up.
    QvResult _waitForOutcome(uint32 timeoutMs);

    const int32 _clientId;
    int32 _state = kCreated;
    const int32 _neighbourId;
    IRpcAgent* _agent;
    // Read by the adaptor agent under its own lock: never behind the client's lock.
    std::atomic<int32> _stream{0};
    // 0 outside a call; written by the invoking thread (through the agent).
    std::atomic<int32> _requestId{0};
    std::atomic<int64> _droppedResponses{0};
    RpcResponsePtr _response;
    int32 _outcome = kPending;
    QvMutex _lock;
    QvCondition _signal;
    comm::logging::SessionTag _tag;
};

} // namespace comm::rpcapi
