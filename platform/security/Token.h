#pragma once
// Stand-in for a Win32 access token: whom it speaks for (user and groups),
// whether it is restricted, and the privileges it holds with their state.
//
// Tokens are made from Linux identities (tokenContentsFor): uid 0 is
// LocalSystem, a member of Administrators and holds every privilege, though
// none is enabled until asked for; other users hold no privilege. Tokens are
// held by std::shared_ptr; two opens of the same process token share one
// token, so a privilege enabled through one is enabled for both, as on Windows.

#include "platform/security/Sid.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::security {

struct TokenGroup
{
    Sid sid;
    uint32_t attributes = 0;   // kGroup... flags
};

struct TokenContents
{
    Sid user;
    std::vector<TokenGroup> groups;
    bool restricted = false;
    std::vector<std::u16string> privileges;   // held, all disabled at first
};

// The token of a Linux identity: user SID of the uid, one enabled group per
// gid, and for uid 0 the Administrators group (enabled) and every privilege.
TokenContents tokenContentsFor(uint32_t uid, uint32_t gid, const std::vector<uint32_t>& supplementaryGids);

enum class TokenType
{
    ePrimary,
    eImpersonation,
};

class Token
{
public:
    Token(TokenContents contents, TokenType type);

    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    const Sid& user() const { return _contents.user; }
    const std::vector<TokenGroup>& groups() const { return _contents.groups; }
    bool isRestricted() const { return _contents.restricted; }
    TokenType type() const { return _type; }

    // LookupPrivilegeValueW then AdjustTokenPrivileges for one privilege.
    // Names are matched ignoring ASCII case. Stores whether it was enabled
    // before in previouslyEnabled (when given). Answers kErrorSuccess,
    // kErrorNoSuchPrivilege for a name Windows does not know, or
    // kErrorNotAllAssigned when the token does not hold it (nothing changes).
    uint32_t adjustPrivilege(std::u16string_view name, bool enable, bool* previouslyEnabled = nullptr);

    bool isPrivilegeEnabled(std::u16string_view name) const;

    // DuplicateTokenEx: a new token of the given type with the same identity
    // and privilege states.
    std::shared_ptr<Token> duplicate(TokenType type) const;

private:
    struct PrivilegeState
    {
        std::u16string name;
        bool enabled = false;
    };

    // Index of the held privilege of that name, or _privileges.size(); call with _lock held.
    size_t _indexOf(std::u16string_view name) const;

    const TokenContents _contents;
    const TokenType _type;
    mutable std::mutex _lock;
    std::vector<PrivilegeState> _privileges;   // guarded by _lock
};

// True when Windows knows a privilege of this name (any ASCII case).
bool isKnownPrivilege(std::u16string_view name);

} // namespace platform::security
