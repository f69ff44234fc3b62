#pragma once
// Test doubles around the connect binders: a connection-spec provider that answers from
// a script (a spec or a failure code per request, then never) and records what it is
// asked, and a recorder of a connect request's outcome.

#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sockets/JInet/Connect/IConnectionSpecProvider.h"
#include "sockets/JInet/Connect/ISocketConnectListener.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet::test {

class ScriptedSpecProvider final : public IConnectionSpecProvider
{
public:
    using Answer = std::variant<std::shared_ptr<JConnectionSpec>, int32>;

    // Each request takes the next answer, given before the request returns; without one
    // the request stays pending.
    std::deque<Answer> answers;
    // The last answer also serves every later request, as a provider that answers with
    // its current record does.
    bool repeatLast = false;
    // "acquire", "acquireForTarget:<host name>:<flag>", "cancel", "requestDetection",
    // "addAddresses:<count>", "removeAddresses:<count>", "start", "stop".
    std::vector<std::string> calls;

    void setConfig(std::shared_ptr<JInetConfig>) override {}
    void setSpecStore(std::shared_ptr<IConnectionSpecStore>) override {}
    void setAuthProvider(std::shared_ptr<JAuthProvider>) override {}
    void setPorts(const PortList& ports) override { _ports = ports; }
    PortList getPorts() const override { return _ports; }
    std::shared_ptr<ISpecCompiler> getSpecCompiler() const override;
    QvResult addAddresses(const AddressList& addresses) override;
    void removeAddresses(const AddressList& addresses) override;
    bool findAddressGroup(const JAddress&, std::shared_ptr<QvMemBlock>&) const override { return false; }
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    void acquire(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener) override;
    void cancel(jscheduler::IScheduler&, const IConnectionSpecListener&) override { calls.push_back("cancel"); }
    void requestDetection() override { calls.push_back("requestDetection"); }
    void acquireForTarget(const std::shared_ptr<JAddress>& target, bool byDnsName, jscheduler::IScheduler& scheduler,
                          const std::shared_ptr<IConnectionSpecListener>& listener) override;

private:
    void answer(const std::shared_ptr<IConnectionSpecListener>& listener);

    PortList _ports;
};

// "connected:<index>" and "failed:<code>", and the connected socket.
class ConnectOutcomeRecorder final : public ISocketConnectListener
{
public:
    void connected(const std::shared_ptr<jscheduler::JSocket>& connectedSocket, int32 index) override
    {
        calls.push_back("connected:" + std::to_string(index));
        socket = connectedSocket;
    }
    void failed(int32 code) override { calls.push_back("failed:" + std::to_string(code)); }

    std::vector<std::string> calls;
    std::shared_ptr<jscheduler::JSocket> socket;
};

} // namespace sockets::jinet::test
