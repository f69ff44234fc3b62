/*
 * Holds the settings that the socket library reads for a product: the registry root, the current
 * and old registry keys, the product URL, two behaviour flags and the UDP ping value.
 */
#pragma once
// Service 202: the product's settings, given at construction and never changed,
// so any thread may read them.

#include "sockets/JInet/Interface/IJInetProductConfig.h"

namespace sockets::jinet {

class JInetProductConfig final : public IJInetProductConfig
{
public:
    // Only udpPingValue may be left out; every other setting must be given.
    JInetProductConfig(int32 registryRoot, int32 reserved, const QvString& registryKey,
                       const QvString& oldRegistryKey, const QvString& productUrl, bool disableSystemCredentials,
                       bool useSslForDirect, const UdpPingValue& udpPingValue = kDefaultUdpPingValue);
    // Copying is deleted, so a configuration is passed around by reference or pointer.
    JInetProductConfig(const JInetProductConfig&) = delete;
    JInetProductConfig& operator=(const JInetProductConfig&) = delete;

    int32 getServiceId() const override;
    int32 getRegistryRoot() const override { return _registryRoot; }
    int32 getReserved() const override { return _reserved; }
    // The returned references stay valid for as long as the configuration lives, because the
    // members never change.
    const QvString& getRegistryKey() const override { return _registryKey; }
    const QvString& getOldRegistryKey() const override { return _oldRegistryKey; }
    const QvString& getProductUrl() const override { return _productUrl; }
    bool disableSystemCredentials() const override { return _disableSystemCredentials; }
    bool useSslForDirect() const override { return _useSslForDirect; }
    const UdpPingValue& getUdpPingValue() const override { return _udpPingValue; }

private:
    const int32 _registryRoot;
    const int32 _reserved;
    const QvString _registryKey;
    const QvString _oldRegistryKey;
    const QvString _productUrl;
    const bool _disableSystemCredentials;
    const bool _useSslForDirect;
    const UdpPingValue _udpPingValue;
};

} // namespace sockets::jinet
