#pragma once
// Receives the requests that a neighbour sends to this endpoint, has the
// application's handler answer each one on the service's delivery stream and
// posts the answer back: an error response when the handler fails, gives no
// response or a response over the hard size limit. The agent keeps a plain
// pointer to the service, so the owner dissociates it before letting it go.

#include <atomic>
#include <memory>
#include <vector>

#include "comm/logging/SessionTag.h"
#include "comm/rpcapi/IRpcAgent.h"
#include "comm/rpcapi/adaptor/IRpcServiceHandler.h"
#include "runtime/Shared/Threads/QvMutex.h"

namespace comm::rpc {

class ServiceAdaptor : public IFoundationObject
{
public:
    enum State : int32 { kCreated = 0, kRegistered = 1, kDissociated = 2 };

    ServiceAdaptor(int32 neighbourId, std::shared_ptr<IRpcServiceHandler> handler, comm::rpcapi::IRpcAgent* agent);
    ~ServiceAdaptor() override;

    int32 getServiceName(QvString& out);
    int32 getNeighborId(int32& out) const;
    int32 getState(int32& out);
    // 2002 for none; 2019 unless registered.
    int32 addListener(const std::weak_ptr<IServiceNameListener>& listener);
    int32 removeListener(const std::shared_ptr<IServiceNameListener>& listener);
    int32 getStream() const { return _stream.load(); }
    void setStream(int32 stream) { _stream.store(stream); }
    // Runs the handler and posts its answer (or an error response); 2021 unless
    // registered, 2022 without a handler, else the agent's answer.
    int32 processRequest(const comm::rpcapi::RpcCallRequestPtr& request, const comm::rpcapi::RequestContext& context);
    // 2019 unless registered; 2029 for the current name; else the live listeners
    // are told.
    int32 setServiceName(const QvString& name);
    // The handler's answer, size-checked: 2011 for a response over the hard limit.
    virtual QvResult handleRequest(const std::shared_ptr<IRpcServiceHandler>& handler,
                                   const comm::rpcapi::RpcCallRequestPtr& request,
                                   comm::rpcapi::RpcResponsePtr& response);

    // Registers the service with the agent: 2021 unless just created, 2002
    // without handler or agent, else the agent's answer.
    int32 init();
    int32 dissociate();

private:
    // Drops expired entries and those equal to the listener; the caller holds both locks.
    void _forget(const IServiceNameListener* listener);

    QvString _serviceName;
    int32 _state = kCreated;
    const int32 _neighbourId;
    comm::rpcapi::IRpcAgent* _agent;
    std::atomic<int32> _stream{0};
    std::shared_ptr<IRpcServiceHandler> _handler;
    std::vector<std::weak_ptr<IServiceNameListener>> _listeners;
    QvMutex _lock;
    QvMutex _listenersLock;
    comm::logging::SessionTag _tag;
};

} // namespace comm::rpc
