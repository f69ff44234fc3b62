#pragma once
// Hears how a script evaluation by the system's WinHTTP service ended, on the
// scheduler thread that started it.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class IWinHttpListener
{
public:
    virtual ~IWinHttpListener() = default;
    // The proxy list the script answered ("host:port" entries; empty for DIRECT).
    virtual void winHttpSucceeded(const QvString& proxies) = 0;
    virtual void winHttpFailed(const QvResult& result) = 0;
};

} // namespace sockets::jinet
