#pragma once
// LookupAccountSidW over the Linux account databases: the name of the user or
// group a SID stands for, and its domain (the host name for local accounts).

#include "platform/security/SecurityCodes.h"
#include "platform/security/Sid.h"

#include <cstdint>
#include <string>

namespace platform::security {

struct AccountLookup
{
    uint32_t error = kErrorSuccess;   // kErrorNoneMapped when no account has this SID
    std::string name;                 // UTF-8
    std::string domain;               // UTF-8
    SidUse use = SidUse::eUser;
};

// LocalSystem is "SYSTEM" of "NT AUTHORITY" (a well-known group, as on
// Windows), Administrators "Administrators" of "BUILTIN" (an alias), a user
// or group SID the account of that id.
AccountLookup lookupAccountSid(const Sid& sid);

} // namespace platform::security
