#pragma once
// The persistent storage of a library instance (service 406) over the registry:
// plain entries are QvClearEntry, protected ones come from QvSecureEntry::create.
// It has no state.

#include "sockets/JInet/Interface/IJInetPersistentStorage.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

class JInetPersistentRegistryStorage final : public IJInetPersistentStorage
{
public:
    JInetPersistentRegistryStorage() = default;
    JInetPersistentRegistryStorage(const JInetPersistentRegistryStorage&) = delete;
    JInetPersistentRegistryStorage& operator=(const JInetPersistentRegistryStorage&) = delete;

    int32 getServiceId() const override { return JInetServiceId::ePersistentStorage; }
    std::shared_ptr<QvRegEntry> openSecureEntry(const QvString& keyPath, const QvString& keyString,
                                                int32 rootSelector) const override;
    std::shared_ptr<QvRegEntry> openEntry(const QvString& keyPath, int32 rootSelector) const override;
};

} // namespace sockets::jinet
