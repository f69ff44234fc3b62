/*
 * Builds token contents from Linux ids and keeps per-token privilege state. tokenContentsFor gives
 * root Administrators and the full known-privilege list, and gives every user one group per
 * distinct gid. A Token copies its held privilege names into a mutex-guarded state list, all
 * disabled. adjustPrivilege and isPrivilegeEnabled find entries by case-insensitive name, and
 * duplicate copies both identity and current states into an independent token.
 */
#include "platform/security/Token.h"

#include "platform/security/SecurityCodes.h"

#include <algorithm>
#include <array>

namespace platform::security {

namespace {

// The names recognised as privileges, and the set root holds. Matching against them ignores ASCII
// case.
constexpr std::array<std::u16string_view, 34> kKnownPrivileges = {
    u"SeAssignPrimaryTokenPrivilege", u"SeAuditPrivilege", u"SeBackupPrivilege",
    u"SeChangeNotifyPrivilege", u"SeCreateGlobalPrivilege", u"SeCreatePagefilePrivilege",
    u"SeCreatePermanentPrivilege", u"SeCreateSymbolicLinkPrivilege", u"SeCreateTokenPrivilege",
    u"SeDebugPrivilege", u"SeEnableDelegationPrivilege", u"SeImpersonatePrivilege",
    u"SeIncreaseBasePriorityPrivilege", u"SeIncreaseQuotaPrivilege", u"SeIncreaseWorkingSetPrivilege",
    u"SeLoadDriverPrivilege", u"SeLockMemoryPrivilege", u"SeMachineAccountPrivilege",
    u"SeManageVolumePrivilege", u"SeProfileSingleProcessPrivilege", u"SeRelabelPrivilege",
    u"SeRemoteShutdownPrivilege", u"SeRestorePrivilege", u"SeSecurityPrivilege",
    u"SeShutdownPrivilege", u"SeSyncAgentPrivilege", u"SeSystemEnvironmentPrivilege",
    u"SeSystemProfilePrivilege", u"SeSystemtimePrivilege", u"SeTakeOwnershipPrivilege",
    u"SeTcbPrivilege", u"SeTimeZonePrivilege", u"SeTrustedCredManAccessPrivilege",
    u"SeUndockPrivilege",
};

char16_t asciiLower(char16_t c)
{
    // Only A to Z are folded, so non-ASCII letters must match exactly.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool equalIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    // The four-iterator form compares lengths too, so a name that is a prefix of another does not
    // match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace

bool isKnownPrivilege(std::u16string_view name)
{
    return std::any_of(kKnownPrivileges.begin(), kKnownPrivileges.end(),
                       [name](std::u16string_view known) { return equalIgnoringAsciiCase(known, name); });
}

TokenContents tokenContentsFor(uint32_t uid, uint32_t gid, const std::vector<uint32_t>& supplementaryGids)
{
    TokenContents contents;
    contents.user = userSid(uid);
    constexpr uint32_t kEnabledGroup = kGroupMandatory | kGroupEnabledByDefault | kGroupEnabled;
    // Administrators comes first and is also flagged as owner, and root is the only identity
    // holding any privileges.
    if (uid == 0) {
        contents.groups.push_back({administratorsSid(), kEnabledGroup | kGroupOwner});
        contents.privileges.assign(kKnownPrivileges.begin(), kKnownPrivileges.end());
    }
    contents.groups.push_back({groupSid(gid), kEnabledGroup});
    for (uint32_t supplementary : supplementaryGids) {
        // A supplementary group equal to the primary gid is skipped. For gid 100 with
        // supplementary {27, 100}, the groups are 100 then 27. Other repeats in the list are kept.
        if (supplementary != gid) contents.groups.push_back({groupSid(supplementary), kEnabledGroup});
    }
    return contents;
}

Token::Token(TokenContents contents, TokenType type) : _contents(std::move(contents)), _type(type)
{
    // Every held privilege starts disabled, whatever the contents say.
    for (const std::u16string& name : _contents.privileges) _privileges.push_back({name, false});
}

size_t Token::_indexOf(std::u16string_view name) const
{
    auto found = std::find_if(_privileges.begin(), _privileges.end(),
                              [name](const PrivilegeState& held) { return equalIgnoringAsciiCase(held.name, name); });
    // A miss yields _privileges.size(), which callers test against.
    return static_cast<size_t>(found - _privileges.begin());
}

uint32_t Token::adjustPrivilege(std::u16string_view name, bool enable, bool* previouslyEnabled)
{
    // Unknown names are rejected before taking the lock. This keeps kErrorNoSuchPrivilege apart
    // from kErrorNotAllAssigned, which is for a known name the token does not hold.
    if (!isKnownPrivilege(name)) return kErrorNoSuchPrivilege;
    std::lock_guard guard(_lock);
    const size_t index = _indexOf(name);
    if (index == _privileges.size()) return kErrorNotAllAssigned;
    // The old state is read before it is overwritten, so enabling an enabled privilege reports
    // true and changes nothing else.
    if (previouslyEnabled != nullptr) *previouslyEnabled = _privileges[index].enabled;
    _privileges[index].enabled = enable;
    return kErrorSuccess;
}

bool Token::isPrivilegeEnabled(std::u16string_view name) const
{
    std::lock_guard guard(_lock);
    const size_t index = _indexOf(name);
    return index < _privileges.size() && _privileges[index].enabled;
}

std::shared_ptr<Token> Token::duplicate(TokenType type) const
{
    // The identity fields are const and need no lock. Only the privilege states are copied under
    // _lock. The copy has its own mutex and list, so later changes to either token do not reach
    // the other.
    auto copy = std::make_shared<Token>(_contents, type);
    std::lock_guard guard(_lock);
    copy->_privileges = _privileges;
    return copy;
}

} // namespace platform::security
