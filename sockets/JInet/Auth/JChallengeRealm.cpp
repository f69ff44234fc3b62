/*
 * Finds the realm with three successive finds: "realm", then the opening quote, then the closing
 * quote.
 */
#include "sockets/JInet/Auth/JChallengeRealm.h"

namespace sockets::jinet {

QvString quotedRealmOf(const QvString& challenge, int32 searchStart)
{
    if (challenge.getLength() <= static_cast<uint32>(searchStart)) return QvString();
    const int32 realm = challenge.find(u"realm", searchStart);
    if (realm < 0) return QvString();
    const int32 open = challenge.find(u"\"", realm);
    if (open < 0) return QvString();
    // For example, with 'Basic realm="proxy"' and start 6, "realm" is at 6, the opening quote at
    // 12 and the closing quote at 18. That gives 18 - 12 - 1 = 5 characters from 13, "proxy".
    const int32 close = challenge.find(u"\"", open + 1);
    if (close < 0) return QvString();
    return challenge.substr(open + 1, close - open - 1);
}

} // namespace sockets::jinet
