#pragma once
// Makes the credentials store read its stored credentials again whenever the product's
// registry key changes (another process of the product may have saved new ones).

#include <memory>

#include "sockets/JInet/Sniff/IRegMonitorListener.h"

namespace sockets::jinet {

class IUserCredentialsStore;

class JCredentialsMonitorAgent : public IRegMonitorListener
{
public:
    explicit JCredentialsMonitorAgent(std::shared_ptr<IUserCredentialsStore> store);
    JCredentialsMonitorAgent(const JCredentialsMonitorAgent&) = delete;
    JCredentialsMonitorAgent& operator=(const JCredentialsMonitorAgent&) = delete;

    void onRegistryChanged() override;
    // Nothing to undo: the store keeps what it read last.
    void onRegistryMonitorStopped() override;

private:
    std::shared_ptr<IUserCredentialsStore> _store;
};

} // namespace sockets::jinet
