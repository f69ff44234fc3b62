#pragma once
// An NTLM attempt: the "NTLM" package's three messages over the SSPI token exchange,
// with the stored (or prompted) NTLM credentials.

#include "sockets/JInet/Auth/JSspiAuthSessionBase.h"

namespace sockets::jinet {

class JNtlmAuthSession final : public JSspiAuthSessionBase
{
public:
    using JSspiAuthSessionBase::JSspiAuthSessionBase;

    QvString getScheme() const override { return kScheme; }

    static constexpr const QvChar* kScheme = u"NTLM";
};

} // namespace sockets::jinet
