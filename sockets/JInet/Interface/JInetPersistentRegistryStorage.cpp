/*
 * Opens registry entries for the persistent storage service, each in view kDefaultView: protected
 * entries through QvSecureEntry::create and plain ones as a new QvClearEntry.
 */
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"

#include <new>

#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Registry/QvSecureEntry.h"

namespace sockets::jinet {

namespace {

// The view passed for every entry opened here, secure or plain.
constexpr int32 kDefaultView = 0;

} // namespace

std::shared_ptr<QvRegEntry> JInetPersistentRegistryStorage::openSecureEntry(const QvString& keyPath,
                                                                            const QvString& keyString,
                                                                            int32 rootSelector) const
{
    return QvSecureEntry::create(keyPath, keyString, rootSelector, kDefaultView);
}

std::shared_ptr<QvRegEntry> JInetPersistentRegistryStorage::openEntry(const QvString& keyPath,
                                                                      int32 rootSelector) const
{
    // The non-throwing new gives null when allocation fails, and the caller then gets an empty
    // pointer.
    return std::shared_ptr<QvRegEntry>(new (std::nothrow) QvClearEntry(keyPath, rootSelector, kDefaultView));
}

} // namespace sockets::jinet
