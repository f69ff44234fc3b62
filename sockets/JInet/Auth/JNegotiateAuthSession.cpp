/*
 * Builds the Negotiate service name from the session's target text.
 */
#include "sockets/JInet/Auth/JNegotiateAuthSession.h"

namespace sockets::jinet {

QvString JNegotiateAuthSession::_getServiceName() const
{
    return negotiateServiceName(_getTarget());
}

QvString negotiateServiceName(const QvString& target)
{
    // The last " : " separates host from port; only the text before it follows "HTTP@".
    const int32 portSeparator = target.findLast(u" : ");
    QvString name(u"HTTP@");
    name += portSeparator < 0 ? target : QvString(target, portSeparator);
    return name;
}

} // namespace sockets::jinet
