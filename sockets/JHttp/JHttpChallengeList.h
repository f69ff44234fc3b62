#pragma once
// Splits one "WWW-Authenticate" or "Proxy-Authenticate" field into its challenges: a
// field may list several, separated by commas. A comma outside a quoted string starts
// a new challenge only where a scheme follows it (a token followed by a blank, a comma
// or the end of the field, not by "="); otherwise it separates the parameters of one
// challenge. So "NTLM, Basic realm=\"corp\"" is two challenges, and
// "Basic realm=\"a, b\", charset=UTF-8" one. Each challenge loses the blanks around
// it; empty list elements are dropped.

#include <vector>

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jhttp {

std::vector<QvString> splitHttpChallenges(const QvString& field);

} // namespace sockets::jhttp
