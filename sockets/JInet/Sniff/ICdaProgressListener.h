/*
 * A run coordinator drives an implementation through one pure callback per stage. The stages go
 * from proxy discovery (script downloads, script and WinHTTP answers, each proxy with its sources)
 * to candidate reporting, where each candidate carries its spec and extra. Forward declarations
 * are enough for those two types because candidates arrive only through shared_ptr.
 */
#pragma once
// The progress of a custom detection run as its coordinator reports it, on the
// scheduler thread of the run.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Values/JProxyDef.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class JConnectionSpec;
struct JSpecExtra;

class ICdaProgressListener
{
public:
    virtual ~ICdaProgressListener() = default;
    virtual void cdaStarted() = 0;
    virtual void scriptDownloaded(const QvString& scriptUrl, const QvString& scriptText) = 0;
    virtual void scriptProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint) = 0;
    virtual void winHttpProxyFound(const QvString& scriptUrl, const JProxyEndpoint& endpoint) = 0;
    virtual void proxyFound(const JProxyDef& proxy, const JDetectorsHistory& history) = 0;
    virtual void proxyDiscoveryFinished() = 0;
    // Both pointers are shared, so a listener may keep a candidate after the call returns.
    virtual void candidateDetected(const std::shared_ptr<JConnectionSpec>& spec,
                                   const std::shared_ptr<JSpecExtra>& extra) = 0;
    virtual void candidatesReported() = 0;
};

} // namespace sockets::jinet
