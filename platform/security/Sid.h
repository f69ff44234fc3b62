#pragma once
// Security identifiers. Linux accounts map onto SIDs as Samba maps them:
// user uid is S-1-22-1-uid, group gid is S-1-22-2-gid; root (uid 0) is
// LocalSystem, S-1-5-18.

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::security {

struct Sid
{
    uint64_t authority = 0;                 // the 48-bit identifier authority
    std::vector<uint32_t> subAuthorities;

    bool operator==(const Sid&) const = default;
};

// S-1-5-18.
Sid localSystemSid();
// S-1-5-32-544, the built-in Administrators group.
Sid administratorsSid();
// The SID of a Linux user: LocalSystem for uid 0, else S-1-22-1-uid.
Sid userSid(uint32_t uid);
// S-1-22-2-gid.
Sid groupSid(uint32_t gid);

// The uid or gid a SID of the two forms above stands for.
std::optional<uint32_t> uidOf(const Sid& sid);
std::optional<uint32_t> gidOf(const Sid& sid);

} // namespace platform::security
