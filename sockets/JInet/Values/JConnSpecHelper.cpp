/*
 * Fetches the stored proxy credentials for one spec. acquireCredentials builds two keys, one from
 * the proxy address and one from the challenge realm, and passes both to the provider's store,
 * which fills the three secure strings through onCredentials. copyCredentials then hands those
 * strings out.
 */
#include "sockets/JInet/Values/JConnSpecHelper.h"

#include "sockets/JInet/Auth/ICredentialsSource.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/ProxyAuthRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JConnSpecHelper::JConnSpecHelper(std::shared_ptr<const JConnectionSpec> spec) : _spec(std::move(spec))
{
    // The strings are marked secure before any credential is stored in them.
    _domain.setSecure(true);
    _user.setSecure(true);
    _password.setSecure(true);
}

bool JConnSpecHelper::acquireCredentials(const JAuthProvider& provider)
{
    // Once held, later calls return true without asking the store again.
    if (_hasCredentials) return true;
    if (!_spec) return false;
    const JSpecAuthInfo& auth = _spec->authInfo;
    // Every other credential kind returns false without asking the store.
    if (auth.credentialKind != JSpecAuthInfo::kStoredCredentials) return false;
    const std::shared_ptr<ICredentialsSource> store = provider.getCredentialsStore();
    if (!store) return false;

    const QvString family = credentialSchemeName(auth.scheme);
    // Only Basic and Digest challenges carry a realm; for other schemes the second key has an
    // empty realm.
    const bool realmScheme = auth.scheme == ProxyAuthRecord::kSchemeBasic ||
                             auth.scheme == ProxyAuthRecord::kSchemeDigest;
    const JCredentialsKey hostKey{family, _spec->proxy.toSpacedString()};
    const JCredentialsKey realmKey{family, realmScheme ? extractRealm(auth.challengeText) : QvString()};
    // The result depends on the store calling onCredentials before returning; the failure
    // callbacks are empty, so false stays.
    store->getCredentials(hostKey, realmKey, *this);
    return _hasCredentials;
}

void JConnSpecHelper::copyCredentials(JUserCredentials& credentials) const
{
    // Before acquisition these are the empty strings the helper started with.
    credentials.getFirst() = _domain;
    credentials.getSecond() = _user;
    credentials.getThird() = _password;
}

void JConnSpecHelper::onCredentials(const JUserCredentials& credentials)
{
    _domain = credentials.getFirst();
    _user = credentials.getSecond();
    _password = credentials.getThird();
    _hasCredentials = true;
}

} // namespace sockets::jinet
