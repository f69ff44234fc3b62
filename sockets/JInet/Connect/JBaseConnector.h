/*
 * Keeps the settings a connector receives through IConnector and gives them to derived connectors
 * through protected getters; the listener is held weakly, so keeping it here does not keep it
 * alive.
 */
#pragma once
// The setters shared by the connectors: what to connect to and with what.

#include <memory>

#include "sockets/JInet/Connect/IConnector.h"
#include "sockets/JInet/Connect/IConnectorListener.h"

namespace sockets::jinet {

// Each setter replaces the earlier value and none checks for null, so any getter may return an
// empty pointer until its setter has run.
class JBaseConnector : public IConnector
{
public:
    void init(std::shared_ptr<JAddress> target, uint32 cookie, std::shared_ptr<QvMemBlock> serverId) override;
    void setAuthProvider(std::shared_ptr<JAuthProvider> authProvider) override { _authProvider = std::move(authProvider); }
    void setSpecCompiler(std::shared_ptr<ISpecCompiler> compiler) override { _specCompiler = std::move(compiler); }
    void setConfig(std::shared_ptr<JInetConfig> config) override { _config = std::move(config); }
    void setListener(std::weak_ptr<IConnectorListener> listener) override { _listener = std::move(listener); }

protected:
    // Protected, so only derived connectors create it.
    JBaseConnector() = default;

    const std::shared_ptr<JAddress>& getTarget() const { return _target; }
    uint32 getCookie() const { return _cookie; }
    const std::shared_ptr<QvMemBlock>& getServerId() const { return _serverId; }
    const std::shared_ptr<JAuthProvider>& getAuthProvider() const { return _authProvider; }
    const std::shared_ptr<JInetConfig>& getConfig() const { return _config; }
    const std::shared_ptr<ISpecCompiler>& getSpecCompiler() const { return _specCompiler; }
    // Null when none was set or it is gone.
    std::shared_ptr<IConnectorListener> lockListener() const { return _listener.lock(); }

private:
    std::shared_ptr<JAddress> _target;
    // Stays 0 until init sets it.
    uint32 _cookie = 0;
    std::shared_ptr<QvMemBlock> _serverId;
    std::shared_ptr<JAuthProvider> _authProvider;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<ISpecCompiler> _specCompiler;
    // Weak, so derived code must call lockListener for each report and skip the report when it
    // yields null.
    std::weak_ptr<IConnectorListener> _listener;
};

} // namespace sockets::jinet
