#include "sockets/JInet/Sniff/JSpecProviderBroker.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Interface/IJInetService.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

JSpecProviderBroker::JSpecProviderBroker() = default;

JSpecProviderBroker::~JSpecProviderBroker() = default;

void JSpecProviderBroker::setConfig(std::shared_ptr<JInetConfig> config)
{
    QvCriticalSectionLock lock(_section);
    _config = std::move(config);
}

void JSpecProviderBroker::setAuthProvider(std::shared_ptr<JAuthProvider> authProvider)
{
    QvCriticalSectionLock lock(_section);
    _authProvider = std::move(authProvider);
}

void JSpecProviderBroker::setSpecStore(std::shared_ptr<IConnectionSpecStore> specStore)
{
    QvCriticalSectionLock lock(_section);
    _specStore = std::move(specStore);
}

std::shared_ptr<JInetConfig> JSpecProviderBroker::getConfig() const
{
    QvCriticalSectionLock lock(_section);
    return _config;
}

std::shared_ptr<JAuthProvider> JSpecProviderBroker::getAuthProvider() const
{
    QvCriticalSectionLock lock(_section);
    return _authProvider;
}

std::shared_ptr<IConnectionSpecStore> JSpecProviderBroker::getSpecStore() const
{
    QvCriticalSectionLock lock(_section);
    return _specStore;
}

int32 JSpecProviderBroker::installCreator(int32 serviceId, const std::shared_ptr<IJInetService>& creator)
{
    if (serviceId < JInetServiceId::eFirstSpecProviderCreator || serviceId > JInetServiceId::eLastSpecProviderCreator) {
        return QvError::eNotImplemented;
    }
    if (!creator) {
        return QvError::eNullPointer;
    }
    QvCriticalSectionLock lock(_section);
    if (!_creators.emplace(serviceId, creator).second) {
        return QvError::eExists;
    }
    return QvError::eNoError;
}

std::shared_ptr<IJInetService> JSpecProviderBroker::getCreator(int32 serviceId) const
{
    QvCriticalSectionLock lock(_section);
    const auto found = _creators.find(serviceId);
    return found != _creators.end() ? found->second : nullptr;
}

void JSpecProviderBroker::shutdown()
{
    // Providers are made on request by the creators kept here; none is held between
    // requests yet, so shutting down only waits for a request in progress to leave.
    QvCriticalSectionLock lock(_section);
}

} // namespace sockets::jinet
