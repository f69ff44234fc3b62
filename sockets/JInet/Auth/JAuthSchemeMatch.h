#pragma once
// The rule by which a challenge header value is taken for a scheme: the scheme name
// is a prefix of the text, compared without case over the name's length only, so
// "NTLMX" is taken for "NTLM" (the scheme's session may refuse it later).

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

bool authSchemeMatches(const QvString& schemeName, const QvString& text);

} // namespace sockets::jinet
