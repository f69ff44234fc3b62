/*
 * Reacts to registry-change callbacks by asking the credentials store to reload, and does nothing
 * when it was built with no store or when it is told the monitor stopped.
 */
#include "sockets/JInet/Assembly/JCredentialsMonitorAgent.h"

#include "sockets/JInet/Auth/IUserCredentialsStore.h"

namespace sockets::jinet {

JCredentialsMonitorAgent::JCredentialsMonitorAgent(std::shared_ptr<IUserCredentialsStore> store)
    : _store(std::move(store))
{
}

void JCredentialsMonitorAgent::onRegistryChanged()
{
    if (_store) {
        _store->reload();
    }
}

void JCredentialsMonitorAgent::onRegistryMonitorStopped()
{
}

} // namespace sockets::jinet
