/*
 * Builds a new address for a run that found no working gateway: an empty host name, zero, a
 * default IPv6 value, and the configuration's resolver, or no resolver when the configuration is
 * null.
 */
#include "sockets/JInet/Cda/JEmptyAddress.h"

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Interface/JInetConfig.h"

namespace sockets::jinet {

std::shared_ptr<JAddress> makeEmptyAddress(const std::shared_ptr<JInetConfig>& config)
{
    return std::make_shared<JAddress>(config ? config->getAddressResolver() : nullptr, QvString(), 0,
                                      jscheduler::Ipv6Address{});
}

} // namespace sockets::jinet
