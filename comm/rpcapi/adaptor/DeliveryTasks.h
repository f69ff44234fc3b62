#pragma once
// The tasks that hand what the session received to an adaptor on the adaptor's
// delivery stream. Each holds a plain pointer to its target (dissociating the
// target joins its stream before the target may go) and its arguments. The
// handler's own answer is dropped: a run answers 2000, or 2021 when the task
// has no target.

#include "comm/rpcapi/ClientAdaptor.h"
#include "comm/rpcapi/INeighborObject.h"
#include "comm/rpcapi/adaptor/ServiceAdaptor.h"
#include "runtime/Shared/Threads/QvTask.h"

namespace comm::rpc {

class ConnectionStatusDelivery final : public QvTask
{
public:
    ConnectionStatusDelivery(comm::rpcapi::INeighborObject* neighbour, int32 status, int32 result);
    void run(QvResult& result, QvThread& thread) override;

private:
    comm::rpcapi::INeighborObject* _neighbour;
    int32 _status;
    int32 _result;
};

class RequestDelivery final : public QvTask
{
public:
    RequestDelivery(ServiceAdaptor* service, comm::rpcapi::RpcCallRequestPtr request,
                    comm::rpcapi::RequestContext context);
    void run(QvResult& result, QvThread& thread) override;

private:
    ServiceAdaptor* _service;
    comm::rpcapi::RpcCallRequestPtr _request;
    comm::rpcapi::RequestContext _context;
};

class ResponseDelivery final : public QvTask
{
public:
    ResponseDelivery(comm::rpcapi::ClientAdaptor* client, comm::routing::rpc::RpcMessagePtr request,
                     comm::rpcapi::RpcResponsePtr response);
    void run(QvResult& result, QvThread& thread) override;

private:
    comm::rpcapi::ClientAdaptor* _client;
    comm::routing::rpc::RpcMessagePtr _request;
    comm::rpcapi::RpcResponsePtr _response;
};

class ServiceNameDelivery final : public QvTask
{
public:
    ServiceNameDelivery(ServiceAdaptor* service, QvString name);
    void run(QvResult& result, QvThread& thread) override;

private:
    ServiceAdaptor* _service;
    QvString _name;
};

} // namespace comm::rpc
