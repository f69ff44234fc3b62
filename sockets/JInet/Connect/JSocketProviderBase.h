#pragma once
// What the socket providers share: their name for log lines, the configuration and
// authentication provider their connect requests get, the spec provider, and the
// blocking connect that turns a private scheduler on the calling thread.

#include <atomic>
#include <functional>
#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jscheduler {
class IScheduler;
class JSocket;
} // namespace sockets::jscheduler

namespace sockets::jinet {

class IConnectionSpecProvider;
class ISocketConnectListener;
class ISocketConnector;
class JAuthProvider;
class JConnectBinderBase;
class JInetConfig;

class JSocketProviderBase
{
public:
    // How often the blocking connect looks at its cancel flag.
    static constexpr uint32 kBlockingTurnMs = 20;

    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    void setAuthProvider(std::shared_ptr<JAuthProvider> authProvider) { _authProvider = std::move(authProvider); }
    void setSpecProvider(std::shared_ptr<IConnectionSpecProvider> specProvider) { _specProvider = std::move(specProvider); }

    // The name followed by " connect".
    const QvString& getText() const { return _text; }

protected:
    JSocketProviderBase(const QvString& name, bool verbose);
    ~JSocketProviderBase();
    JSocketProviderBase(const JSocketProviderBase&) = delete;
    JSocketProviderBase& operator=(const JSocketProviderBase&) = delete;

    // The provider's settings, in the order a binder takes them.
    void configureBinder(JConnectBinderBase& binder) const;

    // Starts an asynchronous connect on the scheduler with the listener.
    using AsyncConnect = std::function<int32(jscheduler::IScheduler& scheduler,
                                             std::shared_ptr<ISocketConnectListener> listener,
                                             std::shared_ptr<ISocketConnector>& canceller)>;
    // Runs the connect on a private scheduler turned on this thread until it is done or
    // the cancel flag is set. eNoError with the socket and index; 2028 when cancelled
    // before connecting; else the connect's code.
    int32 connectBlocking(const AsyncConnect& connectAsync, const std::atomic<bool>* cancelFlag,
                          std::shared_ptr<jscheduler::JSocket>& socket, int32& connectedIndex) const;

    const std::shared_ptr<IConnectionSpecProvider>& getSpecProvider() const { return _specProvider; }
    const std::shared_ptr<JInetConfig>& getConfig() const { return _config; }

private:
    QvString _text;
    bool _verbose;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<JAuthProvider> _authProvider;
    std::shared_ptr<IConnectionSpecProvider> _specProvider;
};

} // namespace sockets::jinet
