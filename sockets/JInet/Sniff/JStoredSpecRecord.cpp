/*
 * Flattens one JConnectionSpec into the registry record: the spec's own no-protocol value becomes
 * -1, the two addressing booleans are packed as bits 0x1 and 0x2, and the whole detector history
 * value is kept as proxySource.
 */
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"

#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JStoredSpecRecord JStoredSpecRecord::fromSpec(const JConnectionSpec& spec)
{
    JStoredSpecRecord record;
    record.method = spec.method;
    record.protocol = spec.protocol == JConnectionSpec::kNoProtocol ? kNoProtocol : spec.protocol;
    record.targetPort = spec.targetPort;
    // Example: byDnsName true and ipv6 false give flags 0x1; both true give 0x3.
    record.flags = (spec.byDnsName ? kFlagByDnsName : 0) | (spec.ipv6 ? kFlagIpv6 : 0);
    record.proxy = JProxyEndpoint(spec.proxy);
    record.proxySource = spec.history.getAll();
    record.source = spec.source;
    return record;
}

} // namespace sockets::jinet
