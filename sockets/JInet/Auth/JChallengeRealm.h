#pragma once
// The realm of a challenge: the text between the first double quote after "realm"
// (searched case-sensitively from the given character on) and the next double quote.

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

// Empty when there is no such quoted text or it is empty.
QvString quotedRealmOf(const QvString& challenge, int32 searchStart);

} // namespace sockets::jinet
