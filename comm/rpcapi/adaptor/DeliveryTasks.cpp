/*
 * Each task keeps its target and its arguments until its stream runs it; run then passes them to
 * one handler of the target through deliver, which alone sets the task's result.
 */
#include "comm/rpcapi/adaptor/DeliveryTasks.h"

namespace comm::rpc {

namespace {

// Runs the handler when there is a target; the handler's answer is not the task's.
template <typename Target, typename Call>
void deliver(Target* target, QvResult& result, Call&& call)
{
    // A null target gets ePreconditionFailed and no handler is called.
    if (target == nullptr) {
        result = QvResult(QvError::ePreconditionFailed);
        return;
    }
    call(*target);
    // Success is set after the handler returns, whatever the handler did; it has no way to report
    // through the task.
    result = QvResult(QvError::eNoError);
}

} // namespace

ConnectionStatusDelivery::ConnectionStatusDelivery(comm::rpcapi::INeighborObject* neighbour, int32 status, int32 result)
    : QvTask(u"ConnectionStatusDelivery", 0), _neighbour(neighbour), _status(status), _result(result)
{
}

void ConnectionStatusDelivery::run(QvResult& result, QvThread&)
{
    // The status and result are the values given to deliverConnectionStatus, passed on unchanged.
    deliver(_neighbour, result, [this](comm::rpcapi::INeighborObject& neighbour) {
        neighbour.handleConnectionStatus(_status, _result);
    });
}

RequestDelivery::RequestDelivery(ServiceAdaptor* service, comm::rpcapi::RpcCallRequestPtr request,
                                 comm::rpcapi::RequestContext context)
    : QvTask(u"RequestDelivery", 0), _service(service), _request(std::move(request)), _context(std::move(context))
{
}

void RequestDelivery::run(QvResult& result, QvThread&)
{
    deliver(_service, result, [this](ServiceAdaptor& service) { service.processRequest(_request, _context); });
}

ResponseDelivery::ResponseDelivery(comm::rpcapi::ClientAdaptor* client, comm::routing::rpc::RpcMessagePtr request,
                                   comm::rpcapi::RpcResponsePtr response)
    : QvTask(u"ResponseDelivery", 0), _client(client), _request(std::move(request)), _response(std::move(response))
{
}

void ResponseDelivery::run(QvResult& result, QvThread&)
{
    // This is the queued path; deliverResponse may instead hand the response over directly through
    // tryReceiveResponse.
    deliver(_client, result,
            [this](comm::rpcapi::ClientAdaptor& client) { client.receiveResponse(_request, _response); });
}

ServiceNameDelivery::ServiceNameDelivery(ServiceAdaptor* service, QvString name)
    : QvTask(u"ServiceNameDelivery", 0), _service(service), _name(std::move(name))
{
}

void ServiceNameDelivery::run(QvResult& result, QvThread&)
{
    deliver(_service, result, [this](ServiceAdaptor& service) { service.setServiceName(_name); });
}

} // namespace comm::rpc
