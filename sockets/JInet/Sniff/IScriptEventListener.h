#pragma once
// Hears what the script processors see, for a progress display: each PAC script
// downloaded, each proxy the text scan finds in it and each proxy the script's
// evaluation answers. Called on the scheduler thread of the discovery run.

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class IScriptEventListener
{
public:
    virtual ~IScriptEventListener() = default;
    virtual void scriptDownloaded(const QvString& scriptUrl, const QvString& scriptText) = 0;
    virtual void scriptProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint) = 0;
    virtual void winHttpProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint) = 0;
};

} // namespace sockets::jinet
