/*
 * Compares the scheme name against the start of the text, without case.
 */
#include "sockets/JInet/Auth/JAuthSchemeMatch.h"

namespace sockets::jinet {

bool authSchemeMatches(const QvString& schemeName, const QvString& text)
{
    const uint32 length = schemeName.getLength();
    // An empty name matches nothing, and a shorter text, such as "NTL" against "NTLM", fails here.
    if (length == 0 || text.getLength() < length) return false;
    return text.compareNoCase(schemeName, static_cast<int32>(length)).getCode() == QvStatus::eEqualTo;
}

} // namespace sockets::jinet
