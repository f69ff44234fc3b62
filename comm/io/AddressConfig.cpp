/*
 * Writes the endpoint's addresses into the dump items in a fixed order: the local identity first,
 * then the six server address sets, TCP before UDP and internal, external, advertised within each,
 * and last the admin channel name; the collect options are not consulted.
 */
#include "comm/io/AddressConfig.h"

namespace comm::io {

void AddressConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"local", localIP);
    collect::addValue(items, u"localIP", localIP);
    collect::addValue(items, u"localHost", localHost);
    tcpInternal.collect(items, u"tcp::internal::", false);
    tcpExternal.collect(items, u"tcp::external::", true);
    tcpAdvertised.collect(items, u"tcp::advertised::", false);
    udpInternal.collect(items, u"udp::internal::", false);
    udpExternal.collect(items, u"udp::external::", false);
    udpAdvertised.collect(items, u"udp::advertised::", false);
    collect::addValue(items, u"admin", admin);
}

} // namespace comm::io
