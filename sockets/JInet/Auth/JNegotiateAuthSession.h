#pragma once
// A Negotiate attempt: the "Negotiate" package (Kerberos through SPNEGO) for the
// service "HTTP@<proxy host>", with the NTLM credential family. Its tokens may be
// larger than the usual 1024-byte buffer.

#include "sockets/JInet/Auth/JSspiAuthSessionBase.h"

namespace sockets::jinet {

class JNegotiateAuthSession final : public JSspiAuthSessionBase
{
public:
    using JSspiAuthSessionBase::JSspiAuthSessionBase;

    QvString getScheme() const override { return kScheme; }

    static constexpr const QvChar* kScheme = u"Negotiate";

protected:
    // "HTTP@<proxy host>" of the target.
    QvString _getServiceName() const override;
    bool _growsTokens() const override { return true; }
};

// "HTTP@<host>" of a "<host> : <port>" text (the whole text when it has no port).
QvString negotiateServiceName(const QvString& target);

} // namespace sockets::jinet
