#pragma once
// The score of a detector's candidate: a form of address that is more likely to keep
// working ranks a little higher, +2 for going by the DNS name and +1 for IPv6.

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/FidelityScore.h"

namespace sockets::jinet {

inline FidelityScore adjustedForAddressing(FidelityScore score, bool byDnsName, bool ipv6)
{
    if (byDnsName) score.adjust(2);
    if (ipv6) score.adjust(1);
    return score;
}

// The base score with one hit, adjusted for the form of address.
inline FidelityScore detectorScore(uint32 baseScore, bool byDnsName, bool ipv6)
{
    return adjustedForAddressing(FidelityScore(baseScore), byDnsName, ipv6);
}

} // namespace sockets::jinet
