/*
 * Builds each registry path by appending a fixed suffix to the product configuration's registry
 * key, then opens it through the persistent storage under the configuration's registry root. All
 * plain entries go through _openUnderProductKey, which checks that both services are set and picks
 * either the current or the old key. Only the AuthInfo entry is opened as a secure entry, and it
 * makes its own set-up check. The setters simply store the shared pointers, replacing any earlier
 * ones.
 */
#include "sockets/JInet/Interface/JInetStorageAccess.h"

#include <utility>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/IJInetPersistentStorage.h"
#include "sockets/JInet/Interface/IJInetProductConfig.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kAuthInfo = u"/AuthInfo";
constexpr const QvChar* kConnectionInfo = u"/ConnectionInfo";
constexpr const QvChar* kLastGood = u"/ConnectionInfo/LastGood";
constexpr const QvChar* kLastGoodProto = u"/ConnectionInfo/LastGood/Proto";
constexpr const QvChar* kManual = u"/ConnectionInfo/Manual";
// Ends in a slash so the item name follows directly; an empty item name leaves a key that ends in
// that slash.
constexpr const QvChar* kManualItem = u"/ConnectionInfo/Manual/";
constexpr const QvChar* kLinkMonitor = u"/LinkMonitor";

} // namespace

void JInetStorageAccess::setStorage(std::shared_ptr<IJInetPersistentStorage> storage)
{
    // No lock is taken, so set-up must finish before other threads start using the access.
    _storage = std::move(storage);
}

void JInetStorageAccess::setProductConfig(std::shared_ptr<IJInetProductConfig> productConfig)
{
    _productConfig = std::move(productConfig);
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openAuthInfo() const
{
    if (!_isSetUp()) return nullptr;
    // An empty key string makes the encrypted form use the key bound to this computer.
    return _storage->openSecureEntry(_productConfig->getRegistryKey() + kAuthInfo, QvString(),
                                     _productConfig->getRegistryRoot());
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openConnectionInfo() const
{
    return _openUnderProductKey(kConnectionInfo);
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openOldConnectionInfo() const
{
    return _openUnderProductKey(kConnectionInfo, true);
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openProductKey() const
{
    // An empty suffix opens the product key itself.
    return _openUnderProductKey(QvString());
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openLastGood() const
{
    return _openUnderProductKey(kLastGood);
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openLastGoodProto(uint32 protocolIndex) const
{
    return _openUnderProductKey(kLastGoodProto + QvString(protocolIndex));
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openManual() const
{
    return _openUnderProductKey(kManual);
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openManualItem(const QvString& itemName) const
{
    return _openUnderProductKey(kManualItem + itemName);
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::openLinkMonitor() const
{
    return _openUnderProductKey(kLinkMonitor);
}

std::shared_ptr<QvRegEntry> JInetStorageAccess::_openUnderProductKey(const QvString& suffix, bool oldKey) const
{
    if (!_isSetUp()) return nullptr;
    // Only the key differs between the old and current forms; both use the same registry root.
    const QvString& key = oldKey ? _productConfig->getOldRegistryKey() : _productConfig->getRegistryKey();
    return _storage->openEntry(key + suffix, _productConfig->getRegistryRoot());
}

bool JInetStorageAccess::_isSetUp() const
{
    if (_storage && _productConfig) return true;
    // Every failed check logs again, and the caller sees only the empty pointer.
    QvDebug::logAssertionBuffer(nullptr, 0, u"%s", QvDebug::locationText(QV_LOCATION).getText(),
                                u"The persistent storage or the product configuration is not installed");
    return false;
}

} // namespace sockets::jinet
