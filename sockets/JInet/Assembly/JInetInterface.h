#pragma once
// The socket library's entry points. Users outside the library reach its instances only
// through these: the instances live in one process-wide container between init and
// release and are named by a 32-bit session id.
//
// Calls that take a session id answer eNotFound for an id without an instance (also
// before init); only install creates an instance, for an id of 0 or above, and answers
// eNotInitialized when it cannot because init has not been called. Entry points that
// hand out objects answer eNotImplemented while the service that makes them is not
// installed. Every call may come from any thread.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/JCachedSpecSummary.h"

namespace sockets::jinet {

struct ConnectionSpec;
class ICustomCdaRunner;
class IJInetInstallableService;
class IJInetParam;
class IJInetService;
class IJInetSimpleServiceInstaller;
class ISocketProvider;
class ITestUdpRunner;

class JInetInterface
{
public:
    JInetInterface() = delete;

    // Makes the instance container on the first call and counts the calls: eNoError.
    static int32 init();
    // Counts down; when the count reaches zero the container and with it every instance
    // goes. eNoError; eNotInitialized (nothing changes) without a matching init.
    static int32 release();

    // A new instance under the next generated id (-1, -2, ...): eNoError with the id;
    // eNotInitialized before init.
    static int32 createInstance(int32& sessionId);
    // Removes the instance (it is torn down when its last holder lets go); an unknown id
    // is ignored.
    static void destroyInstance(int32 sessionId);

    // The instance's install of the service or installer; for an id of 0 or above the
    // instance is made first when there is none. Answers the install's code.
    static int32 install(int32 sessionId, const std::shared_ptr<IJInetService>& service);
    // The same on an existing instance only.
    static int32 installService(int32 sessionId, const std::shared_ptr<IJInetService>& service);

    // The default installer chain: configuration, persistent storage, a placeholder product
    // configuration (a host adds its own to the chain to replace it), connection-record
    // store, authentication provider, record monitor host, address resolver, credentials
    // monitor, link connect monitor. eNoError.
    static int32 createDefaultInstaller(std::shared_ptr<IJInetSimpleServiceInstaller>& installer);
    static int32 createOrloInstaller(std::shared_ptr<IJInetInstallableService>& installer, bool preferFakeSsl);
    // eNullPointer for an empty record, or the failure of converting it.
    static int32 createOrloInstallerExplicitSpec(std::shared_ptr<IJInetInstallableService>& installer,
                                                 const std::shared_ptr<ConnectionSpec>& spec, bool preferFakeSsl);
    static int32 createOrloCdaInstaller(std::shared_ptr<IJInetInstallableService>& installer, bool preferFakeSsl);
    static int32 createTestUdpInstaller(std::shared_ptr<IJInetInstallableService>& installer);
    static int32 createSslInstaller(std::shared_ptr<IJInetInstallableService>& installer);

    // A socket provider from the socket-provider creator 108, 109, 110 or 111; the
    // creator's code. The out pointer is emptied first.
    static int32 createOrloSocketProvider(int32 sessionId, const QvString& ipv4Text, const QvString& hostName,
                                          const std::vector<uint16>& ports, std::shared_ptr<ISocketProvider>& provider);
    static int32 createAltOrloSocketProvider(int32 sessionId, const QvString& ipv4Text, const QvString& hostName,
                                             const std::vector<uint16>& ports,
                                             std::shared_ptr<ISocketProvider>& provider);
    static int32 createProbeSocketProvider(int32 sessionId, const QvString& ipv4Text, const QvString& hostName,
                                           const std::vector<uint16>& ports,
                                           std::shared_ptr<ISocketProvider>& provider);
    static int32 createFfoSocketProvider(int32 sessionId, const QvString& ipv4Text, const QvString& hostName,
                                         const std::vector<uint16>& ports, std::shared_ptr<ISocketProvider>& provider);
    // A runner from service 116 or 119; the creator's code. The out pointer is emptied first.
    static int32 createCustomCdaRunner(int32 sessionId, std::shared_ptr<ICustomCdaRunner>& runner);
    static int32 createTestUdpRunner(int32 sessionId, std::shared_ptr<ITestUdpRunner>& runner);

    // The configuration's parameters (kept alive by the pointer), or empty without an
    // instance or configuration.
    static std::shared_ptr<IJInetParam> getParameters(int32 sessionId);
    // The WPAD executor's flags: a run was started, a URL was found (0 or 1 each; both 0
    // on failure). eNoError; eNotFound also while no configuration is installed.
    static int32 getWpadState(int32 sessionId, uint8& wpadStarted, uint8& wpadUrlFound);
    // One record per protocol index 0 to 3 for which the connection-record store has a
    // cached record, in index order; nothing without a store. With mask, a non-zero proxy
    // address and port are XOR-ed with the masks of JInetInterfaceSettings.
    static int32 getCachedSpecSummary(int32 sessionId, bool mask, std::vector<JCachedSpecSummary>& summaries);
    // Stores the record as the manual connection method of its protocol (service 404);
    // result: the store's answer, eNotImplemented without a store.
    static void storeManualSpec(QvResult& result, int32 sessionId, const ConnectionSpec& spec);

    // The texts joined with ",".
    static void joinStrings(QvString& joined, const std::vector<QvString>& parts);
};

} // namespace sockets::jinet
