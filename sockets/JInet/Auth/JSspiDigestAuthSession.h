#pragma once
// A Digest attempt through the "WDigest" package. With the credentials it only makes
// the package's credentials and sends the request without authorization, so the proxy
// answers with a fresh challenge; that challenge is answered with the response the
// package computes from the challenge, the request method, the request target (the
// digest URI) and the MD5 of the request body. A challenge after that response means
// the proxy refused the credentials. Digest uses the stored user name and password of
// Basic, under the challenge's realm.

#include <memory>

#include "sockets/JInet/Auth/ISspiDigestBodyHasherListener.h"
#include "sockets/JInet/Auth/JAuthSessionBase.h"
#include "sockets/JInet/Auth/JSspiHandles.h"

class QvMemBlock;

namespace sockets::jinet {

class JSspiDigestBodyHasher;

class JSspiDigestAuthSession final : public JAuthSessionBase,
                                     public ISspiDigestBodyHasherListener,
                                     public std::enable_shared_from_this<JSspiDigestAuthSession>
{
public:
    JSspiDigestAuthSession(std::shared_ptr<ICredentialsSource> source, std::shared_ptr<IAuthSspiHelper> sspi);
    ~JSspiDigestAuthSession() override;

    // eBadProtocol (2025) "Digest auth not supported" unless the text opens with "Digest"
    // (any case). The realm is the quoted text after "realm" (searched from character
    // 7); empty when missing or empty.
    QvResult parseChallenge(const QvString& challenge) override;
    void handleChallenge(const QvString& challenge) override;
    // Also stops a running body hash.
    void cancel() override;
    QvString getScheme() const override { return kScheme; }
    QvString getCredentialScheme() const override { return u"Basic"; }
    QvString getRealm() const override { return _realm; }

    // The package's credentials for user and password under the realm; then an empty
    // authorization value.
    void onCredentials(const JUserCredentials& credentials) override;
    // onAuthAborted: Digest needs an explicit user.
    void onSystemCredentials() override;

    void onHashDone() override;
    void onHashFailed(const QvResult& result) override;

    static constexpr const QvChar* kScheme = u"Digest";

private:
    // The response for the kept challenge parameters and the body's 16-byte digest.
    void _respond(const QvMemBlock& bodyDigest);
    void _fail(const QvResult& result);

    JSspiHandles _handles;
    QvString _realm;
    QvString _challenge;
    QvString _parameters;
    std::shared_ptr<JSspiDigestBodyHasher> _hasher;
};

} // namespace sockets::jinet
