#pragma once
// The multi-leg token exchange of the connection-oriented SSPI schemes (NTLM,
// Negotiate). First leg: credentials for the package, a first token (only
// SEC_I_CONTINUE_NEEDED counts as success), sent as "<scheme> <Base64>". Further legs:
// the proxy's token after the scheme name goes into the context and the answer goes
// out the same way; the scheme name alone, or SEC_E_LOGON_DENIED, means the proxy
// refused the credentials. Failures end in onAuthFailed with eAuthError (4005).

#include <memory>
#include <vector>

#include "sockets/JInet/Auth/JAuthSessionBase.h"
#include "sockets/JInet/Auth/JSspiHandles.h"

namespace sockets::jinet {

class JSspiAuthSessionBase : public JAuthSessionBase
{
public:
    JSspiAuthSessionBase(std::shared_ptr<ICredentialsSource> source, std::shared_ptr<IAuthSspiHelper> sspi)
        : JAuthSessionBase(std::move(source)), _handles(std::move(sspi))
    {
    }

    // Always succeeds: init has already checked the scheme prefix.
    QvResult parseChallenge(const QvString& challenge) override;
    void handleChallenge(const QvString& challenge) override;
    QvString getCredentialScheme() const override { return u"NTLM"; }
    QvString getRealm() const override { return QvString(); }

    // The first leg with an identity made of the three texts.
    void onCredentials(const JUserCredentials& credentials) override;
    // The first leg with the package's own default credentials.
    void onSystemCredentials() override;

    virtual uint32 getContextRequirements() const { return platform::sspi::kIscReqStream; }
    virtual uint32 getDataRepresentation() const { return platform::sspi::kSecurityNativeDrep; }

protected:
    static constexpr uint32 kTokenBufferSize = 1024;

    // The principal and target name given to the package; empty: none.
    virtual QvString _getServiceName() const { return QvString(); }
    // Whether an output token larger than kTokenBufferSize is fetched in a buffer of its
    // size (SEC_E_BUFFER_TOO_SMALL announces it); otherwise that status is a failure.
    virtual bool _growsTokens() const { return false; }

private:
    void _firstLeg(platform::sspi::SecWinntAuthIdentityW* identity);
    // One context step with the input token (none when empty); the output token is
    // left in `token`.
    IAuthSspiHelper::SecurityStatus _step(bool continueContext, std::vector<uint8>& input,
                                          std::vector<uint8>& token);
    // "<scheme> <Base64 of the token>" to the listener.
    void _sendToken(const std::vector<uint8>& token);
    void _fail(const QvResult& result);

    JSspiHandles _handles;
};

} // namespace sockets::jinet
