/*
 * Normalises authentication records, converts them to and from the flat ProxyAuthRecord, turns one
 * into an authenticator through a provider, and parses challenges. An unknown status, scheme or
 * credential kind becomes 0, so both conversions carry only known values or 0.
 */
#include "sockets/JInet/Values/JSpecAuthInfo.h"

#include "sockets/JInet/Auth/IAuthFactory.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Interface/ProxyAuthRecord.h"

namespace sockets::jinet {

namespace {

int32 normalizedStatus(int32 status)
{
    return status == JSpecAuthInfo::kServerAsked || status == JSpecAuthInfo::kProxyAsked ? status : 0;
}

int32 normalizedScheme(int32 scheme)
{
    return scheme >= ProxyAuthRecord::kSchemeBasic && scheme <= ProxyAuthRecord::kSchemeNegotiate ? scheme : 0;
}

int32 normalizedCredentialKind(int32 kind)
{
    return kind == JSpecAuthInfo::kSystemCredentials || kind == JSpecAuthInfo::kStoredCredentials ? kind : 0;
}

} // namespace

JSpecAuthInfo JSpecAuthInfo::fromFlatRecord(const ProxyAuthRecord& record)
{
    JSpecAuthInfo info;
    // A flat status beyond the int32 range turns negative in this cast, and normalisation then
    // makes it 0.
    info.status = static_cast<int32>(record.status);
    info.scheme = record.scheme;
    info.credentialKind = static_cast<int32>(record.credentialKind);
    info.challengeText = record.text;
    return info.normalized();
}

ProxyAuthRecord JSpecAuthInfo::toFlatRecord() const
{
    // Normalising first keeps the int32-to-uint32 casts below on 0, 401, 407, 1 or 2 only.
    const JSpecAuthInfo info = normalized();
    ProxyAuthRecord record;
    record.status = static_cast<uint32>(info.status);
    record.scheme = info.scheme;
    record.credentialKind = static_cast<uint32>(info.credentialKind);
    record.text = info.challengeText;
    return record;
}

JSpecAuthInfo JSpecAuthInfo::normalized() const
{
    JSpecAuthInfo info(*this);
    info.status = normalizedStatus(status);
    info.scheme = normalizedScheme(scheme);
    info.credentialKind = normalizedCredentialKind(credentialKind);
    return info;
}

std::shared_ptr<IAuthFactory> JSpecAuthInfo::createAuthenticator(const JAuthProvider& provider,
                                                                 const QvString& target) const
{
    // This uses the fields as they stand, not normalised; a record with no status never reaches
    // the provider.
    if (status == 0) return nullptr;
    std::shared_ptr<IAuthFactory> authenticator = provider.createAuthFactory(scheme, credentialKind);
    if (!authenticator) return nullptr;
    authenticator->setChallenge(target, challengeText);
    authenticator->setStatus(status);
    return authenticator;
}

QvString credentialSchemeName(int32 scheme)
{
    switch (scheme) {
    case ProxyAuthRecord::kSchemeBasic:
    case ProxyAuthRecord::kSchemeDigest: return u"Basic";
    case ProxyAuthRecord::kSchemeNtlm:
    case ProxyAuthRecord::kSchemeKerberos:
    case ProxyAuthRecord::kSchemeNegotiate: return u"NTLM";
    default: return QvString();
    }
}

QvString extractRealm(const QvString& challenge)
{
    constexpr const QvChar* kBlanks = u" \r\n";
    // The scheme token ends at the first blank, so a challenge with no blank, such as "Basic", has
    // no parameters and gives empty.
    const int32 schemeEnd = challenge.findFirstOf(kBlanks);
    if (schemeEnd < 0) return QvString();
    const int32 parameters = challenge.findFirstNotOf(kBlanks, schemeEnd);
    if (parameters < 0) return QvString();
    const int32 realm = challenge.find(u"realm=", parameters);
    if (realm < 0) return QvString();

    // For "Basic realm=\"corp\"", "realm=" starts at 6, so the value starts at 12. The quote there
    // moves the start to 13, the closing quote is at 17, and the result is the 4 characters
    // "corp".
    int32 start = realm + 6;
    int32 end = -1;
    if (challenge.charAt(start) == u'"') {
        ++start;
        end = challenge.find(u"\"", start);
    } else {
        end = challenge.findFirstOf(u",\r\n", start);
    }
    // When there is no closing quote or delimiter, the rest of the text from the start is kept.
    return end < 0 ? challenge.substr(start) : challenge.substr(start, end - start);
}

} // namespace sockets::jinet
