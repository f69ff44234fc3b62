#pragma once
// Service 405: passes every connection record that the record store keeps on to the host's
// connection-record sink (service 302), with the proxy credentials that the authentication
// provider knows for it. Without a sink the records are dropped.

#include <memory>
#include <mutex>

#include "sockets/JInet/Interface/IJInetService.h"
#include "sockets/JInet/Sniff/ISpecStoreListener.h"

namespace sockets::jinet {

class IConnectionSpecStore;
class IJInetConnectionSpecSink;
class JAuthProvider;

class JConnSpecMonitorHost : public IJInetService, public ISpecStoreListener
{
public:
    JConnSpecMonitorHost() = default;
    // Unregisters from the record store.
    ~JConnSpecMonitorHost() override;
    JConnSpecMonitorHost(const JConnSpecMonitorHost&) = delete;
    JConnSpecMonitorHost& operator=(const JConnSpecMonitorHost&) = delete;

    int32 getServiceId() const override;

    // Keeps the store (may be empty) and the provider, and becomes the store's listener.
    void attach(std::shared_ptr<IConnectionSpecStore> store, std::shared_ptr<JAuthProvider> authProvider);
    // The sink is only looked at, not kept alive: the instance may release it first.
    void setSpecSink(const std::shared_ptr<IJInetConnectionSpecSink>& sink);

    void onSpecRecorded(const std::shared_ptr<JConnectionSpec>& spec) override;

private:
    std::shared_ptr<IConnectionSpecStore> _store;
    std::shared_ptr<JAuthProvider> _authProvider;
    // The store reports on its own threads while the instance may set the sink.
    mutable std::mutex _sinkMutex;
    std::weak_ptr<IJInetConnectionSpecSink> _sink;
};

} // namespace sockets::jinet
