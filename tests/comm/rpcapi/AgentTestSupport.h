/*
 * RecordingSession keeps its neighbours, pushed requests and responses, cancellations, pull counts
 * and per-channel queues behind one mutex, and pushes wake waiters through a condition variable.
 * WardenedAgent wraps each SessionAgent call in lock, call, unlock, notify and endRetiredStreams.
 * AgentHarness builds the services, a started thread, the warden, the agent and its wrapper in
 * that order, and reports ready only if prepare and start succeed. shutdown stops the agent under
 * the warden, then stops and joins the thread, and shuts the agent down last.
 */
#pragma once
// What the tests of the session agent and the adaptors share: a session
// of their own that records what the agent pushes and lets the test (playing
// the gateway) queue messages for this endpoint; a neighbour object; an agent
// that enters the session's thread under the services warden as the endpoint's
// RPC agent does; and a fixture that runs the session agent on a logical
// thread of the pooled provider.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/app/thread/ApplicationThread.h"
#include "comm/app/thread/PooledThreadingProviderFactory.h"
#include "comm/rpcapi/agent/ServicesWarden.h"
#include "comm/rpcapi/agent/SessionAgent.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/rpcapi/INeighborObject.h"
#include "comm/session/rpc/IRpcSession.h"
#include "comm/thread/Lockable.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/comm/AssembledServices.h"

namespace rpcapi_testing {

using comm::routing::rpc::ChannelKey;
using comm::routing::rpc::RpcMessageList;
using comm::routing::rpc::RpcMessagePtr;

// Shared by eventually and RecordingSession's waits.
constexpr auto kWaitBound = std::chrono::seconds(30);

// Waits (bounded) until the predicate holds; false when it never did.
template <typename Predicate>
bool eventually(Predicate predicate)
{
    // Polls every 2 ms and returns false only once the deadline has passed with the predicate
    // still false.
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The arguments of one pushRequest call, kept for the test to inspect.
struct PushedRequest
{
    ChannelKey key;
    RpcMessagePtr message;
    comm::session::rpc::ResendParameters resend;
};

class RecordingSession : public comm::session::rpc::IRpcSession
{
public:
    struct Neighbour
    {
        // Defaults that a neighbour keeps until setNeighbour replaces them.
        int32 status = 2;
        int32 result = 2000;
        QvString name;
        bool serviceAssociated = false;
    };

    explicit RecordingSession(int64 id = 7, uint16 kind = 1) : _id(id), _kind(kind) {}

    int64 getId() const override { return _id; }
    uint16 getKind() const override { return _kind; }
    int32 addNeighbor(int32 neighbourId, const comm::config::ServerAddresses&) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        // A second add of the same id is refused with 2009 and leaves the existing entry
        // untouched.
        if (_neighbours.contains(neighbourId)) return 2009;
        _neighbours[neighbourId] = Neighbour{};
        return 2000;
    }
    // Connect and disconnect only check that the id is known, answering 2008 when it is not.
    int32 connectNeighbor(int32 neighbourId) override { return _known(neighbourId); }
    int32 disconnect(int32 neighbourId) override { return _known(neighbourId); }
    int32 removeNeighbor(int32 neighbourId) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        // An unknown id is still answered with 2000.
        _neighbours.erase(neighbourId);
        return 2000;
    }
    int32 getNeighborStatus(int32 neighbourId, int32, int32& status, int32& result) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        const auto found = _neighbours.find(neighbourId);
        if (found == _neighbours.end()) return 2008;
        status = found->second.status;
        result = found->second.result;
        return 2000;
    }
    int32 getNeighborName(int32 neighbourId, QvString& out) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        const auto found = _neighbours.find(neighbourId);
        if (found == _neighbours.end()) return 2008;
        out = found->second.name;
        return 2000;
    }
    int32 associateService(int32 neighbourId) override { return _markService(neighbourId, true); }
    int32 dissociateService(int32 neighbourId) override { return _markService(neighbourId, false); }
    int32 pushRequest(const ChannelKey& key, const RpcMessagePtr& request,
                      const comm::session::rpc::ResendParameters& resend) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        // Requests are accepted only on channels 3 to 5. Any other channel gets 2022 and nothing
        // is recorded.
        if (key.channel < 3 || key.channel > 5) return 2022;
        _requests.push_back({key, request, resend});
        // Wakes waitForRequests and waitForResponses waiters so they can re-check their counts.
        _changed.notify_all();
        return 2000;
    }
    void cancelRequest(int32 messageId) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        _cancelled.push_back(messageId);
    }
    int32 pushResponse(const ChannelKey& key, const RpcMessagePtr& response) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        // Responses are accepted only on channel 2.
        if (key.channel != 2) return 2022;
        _responses.push_back(response);
        _changed.notify_all();
        return 2000;
    }
    int32 pullMessages(const ChannelKey& key, RpcMessageList& out) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        // Every pull is counted, including pulls that return nothing.
        ++_pulls[key.payload()];
        // Messages are appended to out, not replacing it. The queue is then emptied, so each
        // queued message is handed out once.
        auto& waiting = _waiting[key.payload()];
        out.insert(out.end(), waiting.begin(), waiting.end());
        waiting.clear();
        return 2000;
    }
    int32 setChannelPriority(int32 channel, int32 value) override
    {
        std::lock_guard<std::mutex> held(_mutex);
        _priority = {channel, value};
        return 2000;
    }
    // Held weakly, so notifyChannel does nothing once the listener is gone.
    void addListener(const std::shared_ptr<Listener>& listener) override { _listener = listener; }

    // The gateway's side; call while holding the warden (the listener posts to
    // the session's thread).
    void queueForEndpoint(const ChannelKey& key, const RpcMessagePtr& message, bool tell = true)
    {
        {
            std::lock_guard<std::mutex> held(_mutex);
            _waiting[key.payload()].push_back(message);
        }
        // With tell false the message just waits for the agent's next pull of that channel.
        if (tell) notifyChannel(key);
    }
    void notifyChannel(const ChannelKey& key)
    {
        const long long payload = key.payload();
        if (const auto listener = _listener.lock()) listener->notify(payload);
    }

    void setNeighbour(int32 id, int32 status, int32 result, const QvString& name)
    {
        std::lock_guard<std::mutex> held(_mutex);
        // Replaces status, result and name but keeps the association flag. For a new id the flag
        // comes from a default entry, so it is false.
        _neighbours[id] = Neighbour{status, result, name, _neighbours[id].serviceAssociated};
    }
    bool hasNeighbour(int32 id)
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _neighbours.contains(id);
    }
    bool serviceAssociated(int32 id)
    {
        std::lock_guard<std::mutex> held(_mutex);
        // Checking contains first keeps operator[] from inserting an entry.
        return _neighbours.contains(id) && _neighbours[id].serviceAssociated;
    }
    std::vector<PushedRequest> requests()
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _requests;
    }
    // The requests not yet taken by takeRequests.
    std::vector<PushedRequest> takeRequests()
    {
        std::lock_guard<std::mutex> held(_mutex);
        // _requests only grows, so the part after _taken is exactly what earlier calls have not
        // returned.
        std::vector<PushedRequest> taken(_requests.begin() + static_cast<std::ptrdiff_t>(_taken), _requests.end());
        _taken = _requests.size();
        return taken;
    }
    std::vector<RpcMessagePtr> responses()
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _responses;
    }
    std::vector<int32> cancelled()
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _cancelled;
    }
    int pulls(const ChannelKey& key)
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _pulls[key.payload()];
    }
    std::pair<int32, int32> priority()
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _priority;
    }
    // Waits (bounded) for that many pushed requests or responses.
    bool waitForRequests(size_t count) { return _waitFor([&] { return _requests.size() >= count; }); }
    bool waitForResponses(size_t count) { return _waitFor([&] { return _responses.size() >= count; }); }

private:
    int32 _known(int32 neighbourId)
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _neighbours.contains(neighbourId) ? 2000 : 2008;
    }
    int32 _markService(int32 neighbourId, bool associated)
    {
        std::lock_guard<std::mutex> held(_mutex);
        const auto found = _neighbours.find(neighbourId);
        if (found == _neighbours.end()) return 2008;
        found->second.serviceAssociated = associated;
        return 2000;
    }
    template <typename Predicate>
    bool _waitFor(Predicate predicate)
    {
        std::unique_lock<std::mutex> held(_mutex);
        // The predicate form re-checks after spurious wakeups and returns its final value.
        return _changed.wait_for(held, kWaitBound, predicate);
    }

    const int64 _id;
    const uint16 _kind;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::map<int32, Neighbour> _neighbours;
    std::vector<PushedRequest> _requests;
    size_t _taken = 0;
    std::vector<RpcMessagePtr> _responses;
    std::vector<int32> _cancelled;
    // Messages the gateway side has queued, keyed by the channel key's payload.
    std::map<int64, RpcMessageList> _waiting;
    std::map<int64, int> _pulls;
    std::pair<int32, int32> _priority{0, 0};
    std::weak_ptr<Listener> _listener;
};

class TestNeighbour : public comm::rpcapi::INeighborObject
{
public:
    explicit TestNeighbour(int32 id) : _id(id) {}
    int32 getId(int32& out) const override
    {
        out = _id;
        return 2000;
    }
    comm::config::ServerAddresses getAddresses() const override
    {
        comm::config::ServerAddresses addresses;
        addresses.addresses = {QvString(u"gateway.test")};
        addresses.ports = {443};
        return addresses;
    }
    int32 getStream() const override { return _stream.load(); }
    void setStream(int32 stream) override { _stream.store(stream); }
    // Answers a failure: the delivery does not care.
    int32 handleConnectionStatus(int32 status, int32 result) override
    {
        QvString thread;
        // The thread's log name is read before taking the lock.
        QvDebug::getThreadLogName(thread);
        std::lock_guard<std::mutex> held(_mutex);
        _statuses.emplace_back(status, result);
        _thread = thread;
        // Answers 2029 after recording the delivery.
        return 2029;
    }
    QvString lastThread()
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _thread;
    }
    std::vector<std::pair<int32, int32>> statuses()
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _statuses;
    }

private:
    const int32 _id;
    // Atomic because the agent sets the stream while the test reads it from other threads.
    std::atomic<int32> _stream{0};
    std::mutex _mutex;
    std::vector<std::pair<int32, int32>> _statuses;
    QvString _thread;
};

// Dissociates neighbour id from the agent when it goes out of scope, also when
// an assertion ends the test early: the agent's monitor task and delivery
// streams call into registered neighbours through raw pointers, and
// dissociating joins the neighbour's stream. Declare it after the neighbour,
// so that it runs before the neighbour is destroyed.
class NeighbourDissociation
{
public:
    NeighbourDissociation(comm::rpcapi::IRpcAgent& agent, int32 id) : _agent(agent), _id(id) {}
    // The dissociation's return code is ignored.
    ~NeighbourDissociation() { _agent.dissociateNeighbor(_id); }
    NeighbourDissociation(const NeighbourDissociation&) = delete;
    NeighbourDissociation& operator=(const NeighbourDissociation&) = delete;

private:
    comm::rpcapi::IRpcAgent& _agent;
    const int32 _id;
};

// An agent that refuses everything; tests override what they need.
class RpcAgentStub : public comm::rpcapi::IRpcAgent
{
public:
    // Fixed answers: session id 9 and neighbour status 3. Calls that undo something answer 2000,
    // all others 2018.
    int64 getSessionId() const override { return 9; }
    int32 getNeighborStatus(int32, int32) override { return 3; }
    int32 associateNeighbor(comm::rpcapi::INeighborObject*) override { return 2018; }
    int32 associateService(comm::rpc::ServiceAdaptor*) override { return 2018; }
    int32 dissociateNeighbor(int32) override { return 2000; }
    int32 dissociateClient(int32, int32) override { return 2000; }
    int32 dissociateService(int32) override { return 2000; }
    int32 connectNeighbor(int32) override { return 2018; }
    int32 disconnectNeighbor(int32) override { return 2018; }
    int32 setChannelPriority(int32, int32) override { return 2018; }
    int32 postRequest(comm::rpcapi::ClientAdaptor*, const comm::rpcapi::RpcCallRequestPtr&) override { return 2018; }
    int32 cancelRequest(int32, int32) override { return 2000; }
    int32 postResponse(const comm::rpcapi::RpcResponsePtr&, const comm::rpcapi::RequestContext&) override
    {
        return 2018;
    }
};

// Enters the session's thread under the warden for every call, as the
// endpoint's agent does; afterwards wakes the thread and joins the streams
// that the call retired.
class WardenedAgent final : public comm::rpcapi::IRpcAgent
{
public:
    WardenedAgent(comm::rpcapi::agent::SessionAgent& agent, comm::rpcapi::agent::ServicesWarden& warden)
        : _agent(agent), _warden(warden)
    {
    }
    template <typename Call>
    int32 entered(Call&& call)
    {
        // When the warden cannot be locked its code is returned and the call never runs. Notify
        // and endRetiredStreams are skipped too.
        const int32 locked = _warden.lock();
        if (locked != 2000) return locked;
        const int32 code = call(_agent);
        // Retired streams are joined only after the warden is released and the thread woken.
        _warden.unlock();
        _warden.notify();
        _agent.endRetiredStreams();
        return code;
    }
    int64 getSessionId() const override { return _agent.getSessionId(); }
    int32 getNeighborStatus(int32 id, int32 flags) override
    {
        return entered([&](auto& agent) { return agent.getNeighborStatus(id, flags); });
    }
    int32 associateNeighbor(comm::rpcapi::INeighborObject* neighbour) override
    {
        return entered([&](auto& agent) { return agent.associateNeighbor(neighbour); });
    }
    int32 associateService(comm::rpc::ServiceAdaptor* service) override
    {
        return entered([&](auto& agent) { return agent.associateService(service); });
    }
    int32 dissociateNeighbor(int32 id) override
    {
        return entered([&](auto& agent) { return agent.dissociateNeighbor(id); });
    }
    int32 dissociateClient(int32 id, int32 clientId) override
    {
        return entered([&](auto& agent) { return agent.dissociateClient(id, clientId); });
    }
    int32 dissociateService(int32 id) override
    {
        return entered([&](auto& agent) { return agent.dissociateService(id); });
    }
    int32 connectNeighbor(int32 id) override
    {
        return entered([&](auto& agent) { return agent.connectNeighbor(id); });
    }
    int32 disconnectNeighbor(int32 id) override
    {
        return entered([&](auto& agent) { return agent.disconnectNeighbor(id); });
    }
    int32 setChannelPriority(int32 priorityClass, int32 value) override
    {
        return entered([&](auto& agent) { return agent.setChannelPriority(priorityClass, value); });
    }
    int32 postRequest(comm::rpcapi::ClientAdaptor* client, const comm::rpcapi::RpcCallRequestPtr& request) override
    {
        return entered([&](auto& agent) { return agent.postRequest(client, request); });
    }
    int32 cancelRequest(int32 id, int32 clientId) override
    {
        return entered([&](auto& agent) { return agent.cancelRequest(id, clientId); });
    }
    int32 postResponse(const comm::rpcapi::RpcResponsePtr& response,
                       const comm::rpcapi::RequestContext& context) override
    {
        return entered([&](auto& agent) { return agent.postResponse(response, context); });
    }

private:
    comm::rpcapi::agent::SessionAgent& _agent;
    comm::rpcapi::agent::ServicesWarden& _warden;
};

// A session agent over a session on a logical thread of the pooled provider,
// with the warden through which the test's threads enter it.
class AgentHarness
{
public:
    // prepare runs on the session's thread under the warden before the agent starts.
    explicit AgentHarness(std::shared_ptr<comm::session::rpc::IRpcSession> session,
                          std::function<int32()> prepare = nullptr)
    {
        // Each failing step returns early, leaving _started false and the later members unset.
        qvtest::AssembledServices assembled;
        if (qvtest::assembleServices(assembled) != 2000) return;
        _services = assembled.services;
        std::shared_ptr<comm::app::thread::PooledThreadingProvider> provider;
        if (comm::app::thread::PooledThreadingProviderFactory::currentProvider(provider) != 2000) return;
        if (provider->createThread(u"rpc-agent/7", _services, _thread) != 2000) return;
        if (_thread->start() != 2000) return;
        // The session id is read here, before the session is moved into the agent's context below,
        // which empties the pointer.
        warden = std::make_unique<comm::rpcapi::agent::ServicesWarden>(
            _thread->services(), std::make_shared<comm::thread::Lockable<QvMutex>>(u"ServicesWarden::Lock"),
            session ? session->getId() : 0);
        agent = std::make_unique<comm::rpcapi::agent::SessionAgent>(
            comm::rpcapi::agent::SessionAgent::Context{_thread->services(), std::move(session)});
        wardened = std::make_unique<WardenedAgent>(*agent, *warden);
        // prepare runs on the first entry under the warden, and any code other than 2000 skips
        // start.
        _started = wardened->entered([&](auto& agent) {
            const int32 prepared = prepare ? prepare() : 2000;
            return prepared == 2000 ? agent.start() : prepared;
        }) == 2000;
    }
    ~AgentHarness() { shutdown(); }
    bool ready() const { return _started; }
    // Stops the agent under the warden, ends the thread, then shuts the agent down.
    void shutdown()
    {
        if (!_thread) return;
        // The agent stops before its thread ends. Resetting _thread makes the destructor's second
        // shutdown return at once.
        wardened->entered([](auto& agent) { return agent.stop(); });
        _thread->stop();
        _thread->join(-1);
        _thread.reset();
        agent->shutdown();
    }
    // Runs the call on the session's thread under the warden.
    template <typename Call>
    void underWarden(Call&& call)
    {
        // The call's own result is ignored, and 2000 is always returned.
        wardened->entered([&](auto&) {
            call();
            return 2000;
        });
    }

    // Runs the call as a task of the session's own thread and waits (bounded)
    // until it ran; false when it could not be posted or never ran.
    template <typename Call>
    bool onApplicationThread(Call&& call)
    {
        // These locals are captured by the action, which is why it is cancelled on timeout below.
        std::mutex mutex;
        std::condition_variable ran;
        bool done = false;
        std::shared_ptr<comm::schedule::task::FunctionAction> action;
        if (comm::schedule::task::FunctionAction::create(
                [&] {
                    call();
                    std::lock_guard<std::mutex> held(mutex);
                    done = true;
                    ran.notify_all();
                    return 2000;
                },
                action) != 2000)
            return false;
        // Posted under the warden: the thread's scheduler is not run meanwhile.
        const int32 posted = wardened->entered([&](auto&) {
            comm::schedule::task::TaskPoster poster(_thread->services());
            return comm::schedule::task::postTimedTask(poster, action, 0, 0,
                                                       comm::schedule::task::ITimedTask::kFixedDelay);
        });
        if (posted != 2000) return false;
        // The predicate guards against wakeups that come before done is set.
        std::unique_lock<std::mutex> held(mutex);
        if (ran.wait_for(held, kWaitBound, [&] { return done; })) return true;
        // The mutex is released before entering the warden, so an action that is finishing can
        // still take it to mark done.
        held.unlock();
        // Cancelled under the warden, while it cannot be running: it must not
        // run once the caller's state is gone.
        wardened->entered([&](auto&) {
            action->cancel();
            return 2000;
        });
        return false;
    }

    // Public so tests reach the agent directly or through its wardened wrapper. They stay null
    // when construction stopped early.
    std::unique_ptr<comm::rpcapi::agent::ServicesWarden> warden;
    std::unique_ptr<comm::rpcapi::agent::SessionAgent> agent;
    std::unique_ptr<WardenedAgent> wardened;

private:
    std::shared_ptr<comm::thread::service::IThreadServices> _services;
    std::shared_ptr<comm::app::thread::ApplicationThread> _thread;
    // Set only when prepare and start both returned 2000 under the warden.
    bool _started = false;
};

} // namespace rpcapi_testing
