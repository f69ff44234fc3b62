#pragma once
// The key of stored proxy credentials: the credential family ("Basic" or "NTLM")
// and a second text, the realm of a challenge or the proxy it came from. Keys
// compare case-sensitively, first text first.

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

struct JCredentialsKey
{
    QvString scheme;
    QvString second;

    bool operator==(const JCredentialsKey& other) const { return scheme == other.scheme && second == other.second; }
    bool operator<(const JCredentialsKey& other) const
    {
        if (!(scheme == other.scheme)) return scheme < other.scheme;
        return second < other.second;
    }
};

} // namespace sockets::jinet
