/*
 * Copies the product's settings into const members at construction and reports the fixed
 * product-configuration service id.
 */
#include "sockets/JInet/Interface/JInetProductConfig.h"

#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

// Each argument is copied into its const member; udpPingValue defaults in the declaration to
// kDefaultUdpPingValue.
JInetProductConfig::JInetProductConfig(int32 registryRoot, int32 reserved, const QvString& registryKey,
                                       const QvString& oldRegistryKey, const QvString& productUrl,
                                       bool disableSystemCredentials, bool useSslForDirect,
                                       const UdpPingValue& udpPingValue)
    : _registryRoot(registryRoot),
      _reserved(reserved),
      _registryKey(registryKey),
      _oldRegistryKey(oldRegistryKey),
      _productUrl(productUrl),
      _disableSystemCredentials(disableSystemCredentials),
      _useSslForDirect(useSslForDirect),
      _udpPingValue(udpPingValue)
{
}

// Fixed at eProductConfig, whatever settings were passed in.
int32 JInetProductConfig::getServiceId() const
{
    return JInetServiceId::eProductConfig;
}

} // namespace sockets::jinet
