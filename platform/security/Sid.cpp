/*
 * Maps Linux uids and gids onto SIDs and back. Users and groups get authority 22 with a kind
 * sub-authority (1 or 2) followed by the id. Root alone becomes LocalSystem, and uidOf reverses
 * that case explicitly.
 */
#include "platform/security/Sid.h"

namespace platform::security {

namespace {
constexpr uint64_t kNtAuthority = 5;
constexpr uint64_t kUnixAuthority = 22;
constexpr uint32_t kUnixUsers = 1;
constexpr uint32_t kUnixGroups = 2;

std::optional<uint32_t> unixIdOf(const Sid& sid, uint32_t kind)
{
    // Matches only exactly two sub-authorities with the kind first, so S-1-22-1-1000 gives 1000
    // for kUnixUsers and nothing for kUnixGroups.
    if (sid.authority != kUnixAuthority || sid.subAuthorities.size() != 2 || sid.subAuthorities[0] != kind) {
        return std::nullopt;
    }
    return sid.subAuthorities[1];
}
} // namespace

Sid localSystemSid()
{
    return {kNtAuthority, {18}};
}

Sid administratorsSid()
{
    return {kNtAuthority, {32, 544}};
}

Sid userSid(uint32_t uid)
{
    // uid 0 never gets an S-1-22-1-0 SID, so uidOf has to map LocalSystem back to 0 to round-trip.
    return uid == 0 ? localSystemSid() : Sid{kUnixAuthority, {kUnixUsers, uid}};
}

Sid groupSid(uint32_t gid)
{
    return {kUnixAuthority, {kUnixGroups, gid}};
}

std::optional<uint32_t> uidOf(const Sid& sid)
{
    if (sid == localSystemSid()) return 0;
    return unixIdOf(sid, kUnixUsers);
}

std::optional<uint32_t> gidOf(const Sid& sid)
{
    return unixIdOf(sid, kUnixGroups);
}

} // namespace platform::security
