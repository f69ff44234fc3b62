#pragma once
// The authentication a connection method needs: who asked (the HTTP status), the
// scheme chosen, where the credentials come from and the challenge it was chosen
// from. A plain value; every copy into or out of a flat record is normalised.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class IAuthFactory;
class JAuthProvider;
struct ProxyAuthRecord;

struct JSpecAuthInfo
{
    // Statuses.
    static constexpr int32 kServerAsked = 401;
    static constexpr int32 kProxyAsked = 407;
    // Credential kinds.
    static constexpr int32 kSystemCredentials = 1;
    static constexpr int32 kStoredCredentials = 2;

    // The record of a flat connection record, normalised.
    static JSpecAuthInfo fromFlatRecord(const ProxyAuthRecord& record);
    // This record, normalised, as a flat one.
    ProxyAuthRecord toFlatRecord() const;
    // A status other than 401 and 407, a scheme outside 1 to 5 and a credential kind
    // other than 1 and 2 become 0; the text stays.
    JSpecAuthInfo normalized() const;

    // Without a status: empty. Otherwise the provider's authenticator for the scheme
    // and credential kind, given the target, the challenge and the status; empty when
    // the provider has none.
    std::shared_ptr<IAuthFactory> createAuthenticator(const JAuthProvider& provider, const QvString& target) const;

    int32 status = 0;
    int32 scheme = 0;
    int32 credentialKind = 0;
    QvString challengeText;
};

// The credential family under which credentials of a scheme are stored: "Basic" for
// Basic and Digest, "NTLM" for NTLM, Kerberos and Negotiate, empty for any other.
QvString credentialSchemeName(int32 scheme);

// The realm parameter of a challenge header value ("Basic realm=\"corp\"" gives
// "corp"): the text between double quotes, or an unquoted value up to the next ",",
// CR or LF. Empty when the challenge has no parameters or no "realm=".
QvString extractRealm(const QvString& challenge);

} // namespace sockets::jinet
