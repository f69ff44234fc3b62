#pragma once
// A registry entry under the interactive user's HKEY_CURRENT_USER, read while
// impersonating that user. The interactive user's root (RegOpenCurrentUser) is
// this process's HKEY_CURRENT_USER here: the process runs as that user.

#include "runtime/Registry/QvClearEntry.h"

namespace sockets::jinet {

class JImpersonatingEntry final : public QvClearEntry
{
public:
    explicit JImpersonatingEntry(const QvString& keyPath, int32 view = 0) : QvClearEntry(keyPath, kCurrentUser, view) {}
};

} // namespace sockets::jinet
