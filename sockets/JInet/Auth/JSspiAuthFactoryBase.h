#pragma once
// The authenticators of the SSPI-based schemes: they hand the provider's SSPI binding
// to every session they make.

#include <memory>

#include "sockets/JInet/Auth/IAuthSspiHelper.h"
#include "sockets/JInet/Auth/JAuthFactoryBase.h"

namespace sockets::jinet {

class JSspiAuthFactoryBase : public JAuthFactoryBase
{
public:
    explicit JSspiAuthFactoryBase(std::shared_ptr<IAuthSspiHelper> sspi) : _sspi(std::move(sspi)) {}

protected:
    const std::shared_ptr<IAuthSspiHelper>& _getSspi() const { return _sspi; }

private:
    std::shared_ptr<IAuthSspiHelper> _sspi;
};

// The SSPI authenticator whose sessions are Session(source, sspi).
template <class Session>
class JSspiAuthenticator final : public JSspiAuthFactoryBase
{
public:
    using JSspiAuthFactoryBase::JSspiAuthFactoryBase;

    QvString getScheme() const override { return Session::kScheme; }

protected:
    std::shared_ptr<IAuthSession> _makeSession(const std::shared_ptr<ICredentialsSource>& source) override
    {
        return std::make_shared<Session>(source, _getSspi());
    }
};

} // namespace sockets::jinet
