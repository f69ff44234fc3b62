#pragma once
// The custom connection-detection runner that the host drives (made by service 116):
// one run discovers proxies, detects every candidate to one gateway and verifies each,
// reporting to the caller's listener on the scheduler thread as it goes.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class JCustomCdaConfig;

// The caller's view of a run. Events come in this order: cdaStarted, the script
// events during discovery, proxyFound per proxy by rank, proxyDiscoveryFinished,
// candidateDetected per candidate, candidatesReported, specVerified per verified
// record, cdaCompleted (also when the budget ends the run; never after cancel).
class ICustomCdaListener
{
public:
    struct CdaStat
    {
        JDetectorsHistory proxySources; // every discovered proxy's sources
        JDetectorsHistory specSources;  // the sources of the verified records
        uint32 candidateCount = 0;
        bool dpdUseful = false; // a verified record came from the Dynamic source alone
    };

    virtual ~ICustomCdaListener() = default;
    virtual void cdaStarted() = 0;
    virtual void scriptDownloaded(const QvString& scriptUrl, const QvString& scriptText) = 0;
    // proxyType: ConnectionSpec::kProxyHttp or kProxySocks; endpoint: "<host> : <port>".
    virtual void scriptProxyFound(const QvString& scriptUrl, int32 proxyType, const QvString& endpoint) = 0;
    virtual void winHttpProxyFound(const QvString& scriptUrl, int32 proxyType, const QvString& endpoint) = 0;
    virtual void proxyFound(int32 proxyType, const QvString& host, jscheduler::Ipv4Address ipv4,
                            const jscheduler::Ipv6Address& ipv6, uint16 port, const JDetectorsHistory& history) = 0;
    virtual void proxyDiscoveryFinished() = 0;
    virtual void candidateDetected(std::shared_ptr<ConnectionSpec> spec) = 0;
    virtual void candidatesReported() = 0;
    virtual void specVerified(std::shared_ptr<ConnectionSpec> spec) = 0;
    // Empty when the record could not be allocated.
    virtual void cdaCompleted(std::shared_ptr<CdaStat> stat) = 0;
};

class ICustomCdaRunner
{
public:
    virtual ~ICustomCdaRunner() = default;
    // The sources of the next run; the caller may change them before start.
    virtual std::shared_ptr<JCustomCdaConfig> getConfig() = 0;
    // Starts a run against the gateway (address text: a numeric IPv4 address or
    // empty; host name may be empty) on its ports under the budget. result:
    // eNoError when the run started; eNoMemory (2004) when the target cannot be
    // made; the failure of the server identity's digest. Nothing starts on failure.
    virtual void start(QvResult& result, jscheduler::IScheduler& scheduler, uint32 budgetMs,
                       const QvString& addressText, const QvString& hostName, const std::vector<uint32>& ports,
                       std::shared_ptr<ICustomCdaListener> listener) = 0;
    // Ends the run: the listener hears nothing more.
    virtual void cancel() = 0;
};

} // namespace sockets::jinet
