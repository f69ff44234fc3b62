#pragma once
// The registered creators of the SSPI-based schemes, each sharing the provider's SSPI
// binding with the authenticators it makes:
// - NTLM (id 3): the credentials store only (mask 2), whatever the installer allows,
//   because Linux keeps no NTLM secret of the logged-on user;
// - Negotiate (id 5): also the user's own Kerberos tickets (mask 3) when allowed, else 2;
// - Digest (id 2): the credentials store only (mask 2), as Basic.

#include <memory>

#include "sockets/JInet/Auth/IAuthFactoryCreator.h"
#include "sockets/JInet/Auth/IAuthSspiHelper.h"

namespace sockets::jinet {

class JSspiAuthFactoryCreatorBase : public IAuthFactoryCreator
{
public:
    explicit JSspiAuthFactoryCreatorBase(std::shared_ptr<IAuthSspiHelper> sspi) : _sspi(std::move(sspi)) {}

protected:
    const std::shared_ptr<IAuthSspiHelper>& _getSspi() const { return _sspi; }

private:
    std::shared_ptr<IAuthSspiHelper> _sspi;
};

class JNtlmAuthFactoryCreator final : public JSspiAuthFactoryCreatorBase
{
public:
    using JSspiAuthFactoryCreatorBase::JSspiAuthFactoryCreatorBase;

    int32 getSchemeId() const override { return kSchemeNtlm; }
    int32 getCredentialSourceMask() const override { return kSourceCredentialsStore; }
    bool matchesScheme(const QvString& text) const override;
    // A new NTLM authenticator.
    std::shared_ptr<IAuthFactory> createAuthFactory() override;
};

class JNegotiateAuthFactoryCreator final : public JSspiAuthFactoryCreatorBase
{
public:
    JNegotiateAuthFactoryCreator(std::shared_ptr<IAuthSspiHelper> sspi, bool allowSystemCredentials)
        : JSspiAuthFactoryCreatorBase(std::move(sspi)), _allowSystemCredentials(allowSystemCredentials)
    {
    }

    int32 getSchemeId() const override { return kSchemeNegotiate; }
    int32 getCredentialSourceMask() const override
    {
        return _allowSystemCredentials ? kSourceSystemCredentials | kSourceCredentialsStore : kSourceCredentialsStore;
    }
    bool matchesScheme(const QvString& text) const override;
    // A new Negotiate authenticator.
    std::shared_ptr<IAuthFactory> createAuthFactory() override;

private:
    bool _allowSystemCredentials;
};

class JSspiDigestAuthFactoryCreator final : public JSspiAuthFactoryCreatorBase
{
public:
    using JSspiAuthFactoryCreatorBase::JSspiAuthFactoryCreatorBase;

    int32 getSchemeId() const override { return kSchemeDigest; }
    int32 getCredentialSourceMask() const override { return kSourceCredentialsStore; }
    bool matchesScheme(const QvString& text) const override;
    // A new Digest authenticator.
    std::shared_ptr<IAuthFactory> createAuthFactory() override;
};

} // namespace sockets::jinet
