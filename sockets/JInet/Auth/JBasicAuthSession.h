#pragma once
// A Basic attempt: the realm of the challenge selects the stored credentials, which go
// out as "Basic " and the Base64 of "user:password" in UTF-8. A further challenge
// after that means the proxy refused them. Basic cannot use the logged-on user's own
// credentials.

#include "sockets/JInet/Auth/JAuthSessionBase.h"

namespace sockets::jinet {

class JBasicAuthSession final : public JAuthSessionBase
{
public:
    using JAuthSessionBase::JAuthSessionBase;

    // eBadProtocol (2025) "Basic auth not supported" unless the text opens with "Basic"
    // (any case). The realm is the quoted text after "realm" (searched from character 6,
    // case-sensitive); "unspecified realm" when missing or empty.
    QvResult parseChallenge(const QvString& challenge) override;
    // The credentials were refused.
    void handleChallenge(const QvString& challenge) override;
    QvString getScheme() const override { return kScheme; }
    QvString getCredentialScheme() const override { return kScheme; }
    QvString getRealm() const override { return _realm; }

    // The header value, to the listener's onAuthorization.
    void onCredentials(const JUserCredentials& credentials) override;
    // onAuthAborted.
    void onSystemCredentials() override;

    static constexpr const QvChar* kScheme = u"Basic";
    static constexpr const QvChar* kUnspecifiedRealm = u"unspecified realm";

private:
    QvString _realm;
};

} // namespace sockets::jinet
