#pragma once
// Service 406: opens the registry entries that the socket library keeps between
// runs. Opening touches nothing in the registry; each operation of an entry opens
// or creates its key. Every call gives a fresh entry, so concurrent users never
// share one, and the service may be used from any thread.

#include <memory>

#include "runtime/Registry/QvRegEntry.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IJInetPersistentStorage : public IJInetService
{
public:
    // A protected entry for the key path ("/" between names) under the root
    // selector (0 HKEY_LOCAL_MACHINE, 1 HKEY_CURRENT_USER, 2 HKEY_CLASSES_ROOT,
    // 3 HKEY_USERS), default view: DPAPI-protected where DPAPI is usable, else
    // encrypted under the key string (empty: the key bound to this computer).
    // Empty only when memory ran out.
    virtual std::shared_ptr<QvRegEntry> openSecureEntry(const QvString& keyPath, const QvString& keyString,
                                                        int32 rootSelector) const = 0;
    // A plain entry for the key path under the root selector, default view.
    // Empty only when memory ran out.
    virtual std::shared_ptr<QvRegEntry> openEntry(const QvString& keyPath, int32 rootSelector) const = 0;
};

} // namespace sockets::jinet
