#pragma once
// The registry and dispatcher of one session agent: which neighbour objects,
// services and clients take part in the session, and one delivery stream (a
// worker thread "DeliveryStream(<n>)") for each, on which everything delivered
// to it runs in order. Stream numbers count up from 1 and are never reused.
//
// A response whose client's stream is idle goes to the client at once, from
// the delivering thread, when the client's lock is free (tryReceiveResponse).
//
// Lock order: the registry lock, then the streams lock; the client's lock is
// only tried under them, never waited for. A stream removed with
// its object drops its unrun deliveries (they complete cancelled, as at a
// stop) and is retired; endRetiredStreams waits for the task it may still be
// running, once the caller has let go of every lock (the services warden
// included): that task may wait to enter the session agent. The object may go
// only after its stream has so ended. The ended stream's thread is kept for a
// later stream (DeliveryWorkers) rather than joined.

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "comm/logging/SessionTag.h"
#include "comm/rpcapi/ClientAdaptor.h"
#include "comm/rpcapi/INeighborObject.h"
#include "comm/rpcapi/adaptor/DeliveryWorkers.h"
#include "comm/rpcapi/adaptor/ServiceAdaptor.h"
#include "runtime/Shared/Threads/QvWorkerThread.h"

namespace comm::rpc {

class AdaptorAgent
{
public:
    explicit AdaptorAgent(int64 sessionId);
    ~AdaptorAgent();
    AdaptorAgent(const AdaptorAgent&) = delete;
    AdaptorAgent& operator=(const AdaptorAgent&) = delete;

    // Registers the object and opens its stream: 2002 for null, 2009 when its
    // neighbour has one already, the stream's failure.
    int32 addNeighbor(comm::rpcapi::INeighborObject* neighbour);
    int32 addService(ServiceAdaptor* service);
    // The client's pending request (its first opens its stream), whose id the
    // client is told: 2002 for null.
    int32 registerRequest(comm::rpcapi::ClientAdaptor* client, int32 requestId,
                          const comm::routing::rpc::RpcMessagePtr& request);
    // The client's pending request id (0 when none), forgotten.
    void takeRequest(int32 neighbourId, int32 clientId, int32& requestId);
    // The object is forgotten and its stream retired.
    void removeNeighbor(int32 neighbourId);
    void removeService(int32 neighbourId);
    void removeClient(int32 neighbourId, int32 clientId);
    // Ends the retired streams (see above); nothing when called on a stream
    // (the next call from elsewhere, or shutdown, ends them). Call it holding
    // no lock.
    void endRetiredStreams();

    // Deliveries on the adaptor's stream; one for nobody is dropped (2000).
    int32 deliverRequest(const comm::rpcapi::RpcCallRequestPtr& request, const comm::rpcapi::RequestContext& context);
    int32 deliverResponse(int32 requestId, const comm::rpcapi::RpcResponsePtr& response);
    int32 deliverConnectionStatus(int32 neighbourId, int32 status, int32 result);
    int32 deliverServiceName(int32 neighbourId, const QvString& name);

    void listNeighbors(std::vector<int32>& out);
    // Forgets everything and stops and joins every stream; 2000.
    int32 shutdown();

    // The numbers of the running streams (for checks).
    std::vector<int32> streamNumbers();

private:
    struct ClientKey
    {
        int32 clientId;
        int32 neighbourId;
        bool operator==(const ClientKey&) const = default;
    };
    struct ClientKeyHash
    {
        size_t operator()(const ClientKey& key) const
        {
            return std::hash<int64>()((static_cast<int64>(key.clientId) << 32) ^ static_cast<uint32>(key.neighbourId));
        }
    };
    struct PendingEntry
    {
        comm::rpcapi::ClientAdaptor* client = nullptr;
        int32 requestId = 0;
        comm::routing::rpc::RpcMessagePtr request;
    };

    // Opens stream n (the caller holds the registry lock).
    int32 _ensureStream(int32 stream);
    int32 _deliverTask(int32 stream, std::shared_ptr<QvTask> task);
    // The stream runs and has no task queued or running.
    bool _streamIsIdle(int32 stream);
    // Takes the stream out and drops its unrun deliveries (it ends later): 2008 when
    // absent. The caller may hold the registry lock.
    int32 _retireStream(int32 stream);
    // Forgets the object and retires its stream.
    template <typename Object>
    void _unregister(int32 neighbourId, std::unordered_map<int32, Object*>& registry);
    template <typename Object>
    int32 _register(Object* object, int32 neighbourId, std::unordered_map<int32, Object*>& registry);

    DeliveryWorkers _workers;
    std::unordered_map<int32, std::unique_ptr<QvWorkerThread>> _streams;   // guarded by _streamsLock
    std::vector<std::unique_ptr<QvWorkerThread>> _retired;                 // guarded by _streamsLock
    std::mutex _streamsLock;
    std::unordered_map<int32, comm::rpcapi::INeighborObject*> _neighbours;    // guarded by _registryLock
    std::unordered_map<int32, ServiceAdaptor*> _services;                  // guarded by _registryLock
    std::unordered_map<ClientKey, PendingEntry, ClientKeyHash> _pending;   // guarded by _registryLock
    std::unordered_map<int32, ClientKey> _requestIndex;                    // guarded by _registryLock
    int32 _streamCounter = 0;                                              // guarded by _registryLock
    std::mutex _registryLock;
    comm::logging::SessionTag _tag;
};

} // namespace comm::rpc
