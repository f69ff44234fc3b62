#pragma once
// The socket library's places in the registry, under the product's key: opens
// them through the persistent storage (service 406) under the product
// configuration's registry root. The key and the root are asked for afresh at
// each call.
//
// The configuration hands both services over while the instance is set up;
// afterwards the access holds no mutable state and may be used from any thread.
// Each call gives a fresh entry, owned by the caller. Used before both services
// are set, a call logs an assertion and gives an empty pointer.

#include <memory>

#include "runtime/Registry/QvRegEntry.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class IJInetPersistentStorage;
class IJInetProductConfig;

class JInetStorageAccess
{
public:
    JInetStorageAccess() = default;
    JInetStorageAccess(const JInetStorageAccess&) = delete;
    JInetStorageAccess& operator=(const JInetStorageAccess&) = delete;

    void setStorage(std::shared_ptr<IJInetPersistentStorage> storage);
    void setProductConfig(std::shared_ptr<IJInetProductConfig> productConfig);

    // <product key>/AuthInfo: the proxy credentials, protected (the encrypted
    // form uses the key bound to this computer).
    std::shared_ptr<QvRegEntry> openAuthInfo() const;
    // <product key>/ConnectionInfo.
    std::shared_ptr<QvRegEntry> openConnectionInfo() const;
    // <old product key>/ConnectionInfo.
    std::shared_ptr<QvRegEntry> openOldConnectionInfo() const;
    // <product key>.
    std::shared_ptr<QvRegEntry> openProductKey() const;
    // <product key>/ConnectionInfo/LastGood.
    std::shared_ptr<QvRegEntry> openLastGood() const;
    // <product key>/ConnectionInfo/LastGood/Proto<index> (decimal, no padding).
    std::shared_ptr<QvRegEntry> openLastGoodProto(uint32 protocolIndex) const;
    // <product key>/ConnectionInfo/Manual.
    std::shared_ptr<QvRegEntry> openManual() const;
    // <product key>/ConnectionInfo/Manual/<item name>.
    std::shared_ptr<QvRegEntry> openManualItem(const QvString& itemName) const;
    // <product key>/LinkMonitor.
    std::shared_ptr<QvRegEntry> openLinkMonitor() const;

private:
    // A plain entry at the product key (or the old key) followed by the suffix.
    std::shared_ptr<QvRegEntry> _openUnderProductKey(const QvString& suffix, bool oldKey = false) const;
    // False, with an assertion logged, until both services are set.
    bool _isSetUp() const;

    std::shared_ptr<IJInetPersistentStorage> _storage;
    std::shared_ptr<IJInetProductConfig> _productConfig;
};

} // namespace sockets::jinet
