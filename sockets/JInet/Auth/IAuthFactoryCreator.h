#pragma once
// Makes the authentication factories of one scheme and tells which credential sources
// that scheme can use.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class QvString;

namespace sockets::jinet {

class IAuthFactory;

class IAuthFactoryCreator
{
public:
    // Scheme ids.
    static constexpr int32 kSchemeBasic = 1;
    static constexpr int32 kSchemeDigest = 2;
    static constexpr int32 kSchemeNtlm = 3;
    static constexpr int32 kSchemeNegotiate = 5;

    // Bits of the credential source mask.
    static constexpr int32 kSourceSystemCredentials = 1;
    static constexpr int32 kSourceCredentialsStore = 2;

    virtual ~IAuthFactoryCreator() = default;
    virtual int32 getSchemeId() const = 0;
    virtual int32 getCredentialSourceMask() const = 0;
    // Whether a challenge header value is of this creator's scheme: the scheme name
    // ("Basic", "NTLM", ...) is a prefix of the text, compared without case over the
    // name's length only (authSchemeMatches), so "NTLMX" is taken for "NTLM".
    virtual bool matchesScheme(const QvString& text) const = 0;
    // A new factory, or an empty pointer when it cannot be made.
    virtual std::shared_ptr<IAuthFactory> createAuthFactory() = 0;
};

} // namespace sockets::jinet
