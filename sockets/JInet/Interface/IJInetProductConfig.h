#pragma once
// Service 202: the product's settings that the socket library reads (registry
// root and keys, the product's web address, two switches and the UDP ping value). Fixed at
// construction, so it may be read from any thread.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/IJInetService.h"
#include "sockets/JInet/Interface/UdpPingValue.h"

namespace sockets::jinet {

class IJInetProductConfig : public IJInetService
{
public:
    // The registry root selector of the product's key: 0 HKEY_LOCAL_MACHINE,
    // 1 HKEY_CURRENT_USER, 2 HKEY_CLASSES_ROOT, 3 HKEY_USERS.
    virtual int32 getRegistryRoot() const = 0;
    // Given at construction and kept; nothing reads it.
    virtual int32 getReserved() const = 0;
    // The product's registry key, "/" between names, without the root.
    virtual const QvString& getRegistryKey() const = 0;
    // The key the product used before the current one.
    virtual const QvString& getOldRegistryKey() const = 0;
    virtual const QvString& getProductUrl() const = 0;
    // Set: the NTLM and Negotiate authentication does not offer the logged-on
    // user's own credentials, only those the user enters.
    virtual bool disableSystemCredentials() const = 0;
    // Set: TLS also on gateway ports other than 443.
    virtual bool useSslForDirect() const = 0;
    // The value that UDP pings carry and their pongs repeat (see UdpPingValue.h).
    virtual const UdpPingValue& getUdpPingValue() const = 0;
};

} // namespace sockets::jinet
