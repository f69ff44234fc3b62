/*
 * Answers the name, domain and kind of account a SID stands for. Two well-known SIDs are answered
 * from constants. Unix user and group SIDs are turned back into ids and looked up in the passwd or
 * group database through the reentrant calls; lookUp grows their buffer as needed. Local accounts
 * get the short host name as their domain, and anything unmatched gets kErrorNoneMapped.
 */
#include "platform/security/AccountLookup.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::security {

namespace {

std::string hostName()
{
    char name[256] = {};
    // The buffer starts zeroed and gethostname is given one byte less than its size, so a
    // truncated name still ends in a null.
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    std::string host(name);
    // Keeps only the first label, so "build01.example.org" gives "build01". With no dot, find
    // returns npos and the whole name is kept.
    return host.substr(0, host.find('.'));
}

// Runs a reentrant account-database call, growing its buffer while it asks for more.
template <class Record, class Lookup>
bool lookUp(Record& record, std::string& name, Lookup&& lookup)
{
    std::vector<char> buffer(1024);
    for (;;) {
        Record* found = nullptr;
        const int error = lookup(&record, buffer.data(), buffer.size(), &found);
        // The buffer doubles from 1024 bytes while the call reports ERANGE, up to 1 MiB. An ERANGE
        // at that size falls through and the lookup fails.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A zero error with a null result means the database has no entry for that id.
        if (error != 0 || found == nullptr) return false;
        // The record type decides which name field exists: pw_name for passwd, gr_name for group.
        if constexpr (requires { found->pw_name; }) name = found->pw_name;
        else name = found->gr_name;
        return true;
    }
}

} // namespace

AccountLookup lookupAccountSid(const Sid& sid)
{
    // Checked before uidOf, because uidOf maps LocalSystem to uid 0. Without this order root would
    // be answered as its passwd name instead of "SYSTEM".
    if (sid == localSystemSid()) return {kErrorSuccess, "SYSTEM", "NT AUTHORITY", SidUse::eWellKnownGroup};
    if (sid == administratorsSid()) return {kErrorSuccess, "Administrators", "BUILTIN", SidUse::eAlias};

    std::string name;
    if (std::optional<uint32_t> uid = uidOf(sid)) {
        passwd record{};
        if (lookUp(record, name, [&](passwd* out, char* buffer, size_t size, passwd** found) {
                return getpwuid_r(*uid, out, buffer, size, found);
            })) {
            return {kErrorSuccess, name, hostName(), SidUse::eUser};
        }
    } else if (std::optional<uint32_t> gid = gidOf(sid)) {
        group record{};
        if (lookUp(record, name, [&](group* out, char* buffer, size_t size, group** found) {
                return getgrgid_r(*gid, out, buffer, size, found);
            })) {
            return {kErrorSuccess, name, hostName(), SidUse::eGroup};
        }
    }
    // Reached both for SIDs of neither Unix form and for ids with no database entry.
    return {kErrorNoneMapped, {}, {}, SidUse::eUser};
}

} // namespace platform::security
