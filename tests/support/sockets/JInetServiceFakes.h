/*
 * Provides header-only fakes for every service that FakeServiceFactory hands to a library
 * instance. Each fake answers at once from fixed values and keeps what it was given or how often
 * it was called, in public fields a test reads afterwards. The factory remembers the last object
 * of each kind and can fail one named call. ScopedServiceFactory installs such a factory for a
 * scope and puts the previous one back. FakeCredentialsStore and FakeRegMonitor are the only fakes
 * touched by another thread. The store's reload count is guarded by a mutex, and the monitor's
 * arming error is atomic.
 */
#pragma once
// Fakes of the objects that a library instance gets through the service factory,
// following the contracts of the subsystems that will supply the real ones, and the
// factory that makes them. Each fake keeps what was done to it for the test to look at.
// Header-only: the test programs of several folders share it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Address/IAddressResolver.h"
#include "sockets/JInet/Assembly/JInetDefaultServiceFactory.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"
#include "sockets/JInet/Auth/IAuthFactory.h"
#include "sockets/JInet/Auth/IAuthFactoryCreator.h"
#include "sockets/JInet/Auth/IAuthSession.h"
#include "sockets/JInet/Auth/IAuthSspiHelper.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Connect/IJInetConnectionProviderCreatorInit.h"
#include "sockets/JInet/Connect/ISslConnectorFactory.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"
#include "sockets/JInet/Interface/IJInetLinkConnectMonitor.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"
#include "sockets/JInet/Sniff/ICustomCdaRunner.h"
#include "sockets/JInet/Sniff/IRegMonitor.h"
#include "sockets/JInet/Sniff/IRegMonitorCoordinator.h"
#include "sockets/JInet/Sniff/IRegMonitorListener.h"
#include "sockets/JInet/Sniff/ITestUdpRunner.h"

namespace sockets::jinet::servicefakes {

// The answer of a credentials source that holds nothing.
inline void answerNoCredentials(IAcquireCredentialsListener& requester)
{
    // The answer is given synchronously, on the caller's thread, before the requesting call
    // returns.
    requester.onCredentialsFailed(QvResult(QvError::eNotFound, u"No credentials"));
}

// Events of several fakes in the order they happened.
using EventLog = std::vector<std::string>;

// A null log drops the event, so fakes built without a log record nothing.
inline void recordEvent(const std::shared_ptr<EventLog>& log, std::string event)
{
    if (log) {
        log->push_back(std::move(event));
    }
}

// A credentials source (or store) that holds nothing and never prompts.
template <class Source>
class EmptyCredentialsSource : public Source
{
public:
    // Because this answers false, callers that check first never ask for credentials.
    bool hasCredentials(const JCredentialsKey&, const JCredentialsKey&) override { return false; }
    void getCredentials(const JCredentialsKey&, const JCredentialsKey&, IAcquireCredentialsListener& requester) override
    {
        answerNoCredentials(requester);
    }
    // The scheduler and timeout are ignored. The requester is failed at once and no prompt is
    // shown.
    void acquireCredentials(const JCredentialsKey&, const JCredentialsKey&, jscheduler::IScheduler&, uint32,
                            IAcquireCredentialsListener& requester) override
    {
        answerNoCredentials(requester);
    }
    // Nothing is ever pending, so there is nothing to cancel.
    void cancel(const JCredentialsKey&, const JCredentialsKey&, jscheduler::IScheduler&,
                IAcquireCredentialsListener&) override
    {
    }
    void invalidate(const JCredentialsKey&, const JCredentialsKey&) override {}
};

// Counts the calls of its lifecycle and records shutdown in the shared event log. This lets a test
// check its order against other fakes.
class FakeCredentialsStore : public EmptyCredentialsSource<IUserCredentialsStore>
{
public:
    explicit FakeCredentialsStore(std::shared_ptr<EventLog> log = nullptr) : _log(std::move(log)) {}

    // Each UI is appended, so a test can see how many times one was set.
    void setCredentialsUI(const std::shared_ptr<ICredentialsUI>& ui) override { credentialsUis.push_back(ui); }
    void setConfig(JInetConfig* config) override
    {
        // Only a raw pointer is kept; the store does not own the configuration.
        this->config = config;
        ++setConfigCount;
    }
    void load() override { ++loadCount; }
    // Called from the registry notifier's thread.
    void reload() override
    {
        // reload is the only member guarded by the mutex. The other counters are plain ints with
        // no lock.
        std::lock_guard<std::mutex> lock(_mutex);
        ++_reloadCount;
        _changed.notify_all();
    }
    void shutdown() override
    {
        ++shutdownCount;
        // The event name is what tests compare when they check shutdown order.
        recordEvent(_log, "credentials store shut down");
    }

    // True once reload has been called at least `count` times (waits up to 10 s).
    bool waitForReloads(int count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate form handles spurious wakeups. The result is false if fewer than count
        // reloads arrive within 10 s.
        return _changed.wait_for(lock, std::chrono::seconds(10), [&] { return _reloadCount >= count; });
    }
    int reloads()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _reloadCount;
    }

    std::vector<std::shared_ptr<ICredentialsUI>> credentialsUis;
    JInetConfig* config = nullptr;
    int setConfigCount = 0;
    int loadCount = 0;
    int shutdownCount = 0;

private:
    std::shared_ptr<EventLog> _log;
    std::mutex _mutex;
    std::condition_variable _changed;
    int _reloadCount = 0;
};

class FakeCredentialsSource : public EmptyCredentialsSource<ICredentialsSource>
{
};

// A helper without a security library: every call answers SEC_E_SECPKG_NOT_FOUND.
class FakeSspiHelper : public IAuthSspiHelper
{
public:
    // Output handles and timestamps are left untouched, since every call fails.
    SecurityStatus acquireCredentialsHandle(const QvChar*, const QvChar*, uint32, void*, void*, void*, void*,
                                            CredHandle*, TimeStamp*) override
    {
        return platform::sspi::kSecESecpkgNotFound;
    }
    SecurityStatus initializeSecurityContext(CredHandle*, CtxtHandle*, const QvChar*, uint32, uint32, uint32,
                                             SecBufferDesc*, uint32, CtxtHandle*, SecBufferDesc*, uint32*,
                                             TimeStamp*) override
    {
        return platform::sspi::kSecESecpkgNotFound;
    }
    SecurityStatus deleteSecurityContext(CtxtHandle*) override { return platform::sspi::kSecESecpkgNotFound; }
    SecurityStatus freeCredentialsHandle(CredHandle*) override { return platform::sspi::kSecESecpkgNotFound; }
};

// A factory that remembers the source it was given.
class FakeAuthFactory : public IAuthFactory
{
public:
    explicit FakeAuthFactory(int32 schemeId) : schemeId(schemeId) {}
    int32 getStatus() const override { return status; }
    QvString getScheme() const override { return QvString(u"Fake"); }
    bool matches(const QvString&) const override { return false; }
    // No session is ever created, and matches answers false, so a challenge never selects this
    // factory by name.
    std::shared_ptr<IAuthSession> createSession() override { return nullptr; }
    void setCredentialsSource(const std::shared_ptr<ICredentialsSource>& source) override { this->source = source; }
    // Only the last target and challenge are kept.
    void setChallenge(const QvString& target, const QvString& challenge) override
    {
        this->target = target;
        this->challenge = challenge;
    }
    void setStatus(int32 status) override { this->status = status; }

    int32 schemeId;
    std::shared_ptr<ICredentialsSource> source;
    QvString target;
    QvString challenge;
    int32 status = 0;
};

class FakeAuthFactoryCreator : public IAuthFactoryCreator
{
public:
    // The scheme id, credential-source mask and helper come from the factory. They are kept so a
    // test can check which values each scheme got.
    FakeAuthFactoryCreator(int32 schemeId, int32 sourceMask, std::shared_ptr<IAuthSspiHelper> helper = nullptr)
        : schemeId(schemeId), sourceMask(sourceMask), helper(std::move(helper))
    {
    }
    int32 getSchemeId() const override { return schemeId; }
    int32 getCredentialSourceMask() const override { return sourceMask; }
    bool matchesScheme(const QvString&) const override { return false; }
    std::shared_ptr<IAuthFactory> createAuthFactory() override
    {
        // Every factory made is kept in made, in creation order.
        auto factory = std::make_shared<FakeAuthFactory>(schemeId);
        made.push_back(factory);
        return factory;
    }

    int32 schemeId;
    int32 sourceMask;
    std::shared_ptr<IAuthSspiHelper> helper;
    std::vector<std::shared_ptr<FakeAuthFactory>> made;
};

class FakeAddressResolver : public IAddressResolver
{
public:
    int32 getServiceId() const override { return JInetServiceId::eAddressResolver; }
    // The callback is never called, so a resolution started here never finishes.
    void resolve(const QvString&, std::weak_ptr<IAddressResolverCallback>) override {}
};

// A TLS connector factory under the id it is given (121 or 122) that makes nothing.
class FakeSslConnectorFactory : public ISslConnectorFactory
{
public:
    explicit FakeSslConnectorFactory(int32 serviceId) : _serviceId(serviceId) {}
    int32 getServiceId() const override { return _serviceId; }
    // The stage output is left untouched and the call reports eNotImplemented.
    QvResult createConnector(const QvMemBlock&, const QvString&, std::shared_ptr<JConnectorStageBase>&) override
    {
        return QvResult(QvError::eNotImplemented);
    }

private:
    int32 _serviceId;
};

// A socket I/O monitor source that hands out no monitor.
class FakeIoMonitorSource : public IJInetIoMonitorSource
{
public:
    int32 getServiceId() const override { return JInetServiceId::eSocketIoMonitorSource; }
    // Clears whatever the caller passed in, so the caller always ends with no monitor.
    void createIoMonitor(std::shared_ptr<jscheduler::ISocketIoMonitor>& monitor) override { monitor.reset(); }
};

// A record store whose cached records the test sets and which keeps the manual ones;
// it stores, serves and reads nothing else.
class FakeSpecStore : public IConnectionSpecStore
{
public:
    // The three values that getCachedSpecSummary copies out for one protocol index.
    struct Summary
    {
        uint32 methodBits;
        uint32 proxyIpv4;
        uint16 proxyPort;
    };

    int32 getServiceId() const override { return JInetServiceId::eConnectionSpecStore; }
    void setConfig(JInetConfig* config) override
    {
        this->config = config;
        ++setConfigCount;
    }
    void setListener(ISpecStoreListener* listener) override { this->listener = listener; }
    // For example, with cached[2] set, index 2 fills all three outputs and answers true. Index 3
    // answers false and leaves the outputs as they were.
    bool getCachedSpecSummary(int32 protocolIndex, uint32& methodBits, uint32& proxyIpv4, uint16& proxyPort) override
    {
        const auto found = cached.find(protocolIndex);
        if (found == cached.end()) {
            return false;
        }
        methodBits = found->second.methodBits;
        proxyIpv4 = found->second.proxyIpv4;
        proxyPort = found->second.proxyPort;
        return true;
    }
    void storeManualSpec(QvResult& result, const ConnectionSpec& spec) override
    {
        // Only the protocol is kept; the spec itself is dropped and the call always succeeds.
        manualSpecProtocols.push_back(spec.protocol);
        result = QvResult(QvError::eNoError);
    }
    void storeSpec(const std::shared_ptr<JConnectionSpec>&) override {}
    void acquireSpec(jscheduler::IScheduler&, const IJInetProtocolAttributes&,
                     const std::shared_ptr<ISpecStoreListener>&) override
    {
    }
    void cancelAcquire(const IJInetProtocolAttributes&, const ISpecStoreListener&) override {}
    // Nothing was ever stored, so every read answers false.
    bool readLastGood(int32, JStoredSpecRecord&) override { return false; }
    bool readManual(int32, JStoredSpecRecord&) override { return false; }
    bool readManual(int32, IPersistSpecProcessor&) override { return false; }

    std::map<int32, Summary> cached;
    std::vector<int32> manualSpecProtocols;
    JInetConfig* config = nullptr;
    int setConfigCount = 0;
    ISpecStoreListener* listener = nullptr;
};

// Watches its key for real once the coordinator adds it: the key's change notification
// calls the listener, and the watch is armed again after each change.
class FakeRegMonitor : public IRegMonitor, public std::enable_shared_from_this<FakeRegMonitor>
{
public:
    void setName(const QvString& name) override { this->name = name; }
    void setListener(const std::shared_ptr<IRegMonitorListener>& listener) override { this->listener = listener; }
    void setKey(platform::registry::RegistryKey key) override { this->key = std::move(key); }

    // Only a weak pointer goes into the callback, so the watch never keeps the monitor alive. The
    // monitor must be owned by a shared_ptr, or weak_from_this is empty and every notification
    // returns early. The key must be set before this is called. armError holds the result of the
    // latest arming.
    void startWatching()
    {
        std::weak_ptr<FakeRegMonitor> self = weak_from_this();
        armError = key.notifyChange(true,
                                    platform::registry::kRegNotifyChangeLastSet |
                                        platform::registry::kRegNotifyChangeName,
                                    [self] {
                                        // Closing the key at destruction fires too; the monitor is gone then.
                                        const std::shared_ptr<FakeRegMonitor> monitor = self.lock();
                                        if (!monitor) {
                                            return;
                                        }
                                        if (monitor->listener) {
                                            monitor->listener->onRegistryChanged();
                                        }
                                        // Arming again from inside the callback means its error is
                                        // written on the notifier's thread.
                                        monitor->startWatching();
                                    });
    }

    QvString name;
    std::shared_ptr<IRegMonitorListener> listener;
    platform::registry::RegistryKey key;
    // The error of the last arming (0: armed); written on the notifier's thread.
    std::atomic<uint32> armError{0};
};

class FakeRegMonitorCoordinator : public IRegMonitorCoordinator
{
public:
    int32 getServiceId() const override { return JInetServiceId::eRegMonitorCoordinator; }
    void addMonitor(const std::shared_ptr<IRegMonitor>& monitor) override
    {
        // Every monitor is kept, but only FakeRegMonitor instances start a real watch. Other kinds
        // are stored without watching.
        monitors.push_back(monitor);
        if (auto watched = std::dynamic_pointer_cast<FakeRegMonitor>(monitor)) {
            watched->startWatching();
        }
    }
    void removeMonitor(IRegMonitor* monitor) override
    {
        // The match is by raw pointer. Only the first match is erased, and an unknown pointer
        // changes nothing, not even removedCount.
        const auto found = std::find_if(monitors.begin(), monitors.end(), [monitor](const auto& kept) {
            return kept.get() == monitor;
        });
        if (found != monitors.end()) {
            monitors.erase(found);
            ++removedCount;
        }
    }

    std::vector<std::shared_ptr<IRegMonitor>> monitors;
    int removedCount = 0;
};

class FakeLinkMonitor : public IJInetLinkConnectMonitor
{
public:
    int32 getServiceId() const override { return JInetServiceId::eLinkConnectMonitor; }
    void setConfig(JInetConfig* config) override { this->config = config; }
    void start() override { ++startCount; }
    void addListener(const std::weak_ptr<IJInetLinkConnectListener>&) override {}
    void removeListener(const std::weak_ptr<IJInetLinkConnectListener>&) override {}
    // Always reports a connected link. The type is 1 when the caller passes somewhere to put it.
    bool isConnected(int32* linkType) override
    {
        if (linkType) *linkType = 1;
        return true;
    }

    JInetConfig* config = nullptr;
    int startCount = 0;
};

// A connection-record provider creator: only its id matters to the instance.
class FakeSpecProviderCreator : public IJInetService
{
public:
    // The spec may be null when made through createSpecProviderCreator.
    FakeSpecProviderCreator(int32 serviceId, bool preferFakeSsl, std::shared_ptr<JConnectionSpec> spec)
        : serviceId(serviceId), preferFakeSsl(preferFakeSsl), spec(std::move(spec))
    {
    }
    int32 getServiceId() const override { return serviceId; }

    int32 serviceId;
    bool preferFakeSsl;
    std::shared_ptr<JConnectionSpec> spec;
};

// A socket-provider creator that keeps what the instance hands it and the ports it is
// asked for; it makes no provider and answers eBadParameter, so a test sees it was reached.
class FakeSocketProviderCreator : public IJInetConnectionProviderCreatorInit
{
public:
    explicit FakeSocketProviderCreator(int32 serviceId) : serviceId(serviceId) {}
    int32 getServiceId() const override { return serviceId; }
    void setConfig(JInetConfig* config) override { this->config = config; }
    void setAuthProviderHolder(const std::shared_ptr<JAuthProvider>& authProvider) override
    {
        this->authProvider = authProvider;
    }
    void setSpecProviderBroker(JSpecProviderBroker* broker) override { this->broker = broker; }
    // The ports are copied each call, replacing the previous request. The provider output is left
    // untouched.
    int32 createSocketProvider(const QvString&, const QvString&, const std::vector<uint16>& ports,
                               std::shared_ptr<ISocketProvider>&) override
    {
        requestedPorts = ports;
        return QvError::eBadParameter;
    }

    int32 serviceId;
    JInetConfig* config = nullptr;
    std::shared_ptr<JAuthProvider> authProvider;
    JSpecProviderBroker* broker = nullptr;
    std::vector<uint16> requestedPorts;
};

class FakeCustomCdaRunner : public ICustomCdaRunner
{
public:
    std::shared_ptr<JCustomCdaConfig> getConfig() override { return nullptr; }
    // Succeeds without calling the listener, so a run started here never reports progress.
    void start(QvResult& result, jscheduler::IScheduler&, uint32, const QvString&, const QvString&,
               const std::vector<uint32>&, std::shared_ptr<ICustomCdaListener>) override
    {
        result = QvResult(QvError::eNoError);
    }
    void cancel() override {}

    std::shared_ptr<JInetConfig> config;
    bool preferFakeSsl = false;
    std::shared_ptr<JAuthProvider> authProvider;
};

class FakeTestUdpRunner : public ITestUdpRunner
{
public:
    // Reports success at once and never calls the stage listener.
    void run(QvResult& result, jscheduler::IScheduler&, uint32, const QvString&, const QvString&,
             const std::vector<uint16>&, int32, std::shared_ptr<jscheduler::IStageDirectorListener>) override
    {
        result = QvResult(QvError::eNoError);
    }
    void cancel() override {}

    std::shared_ptr<JInetConfig> config;
};

// Makes the fakes above and keeps the last one of each kind. failAt names a call that
// answers eNoMemory instead ("store", "system", "sspi", "negotiate", "ntlm", "digest",
// "basic", "resolver", "specStore", "coordinator", "regMonitor", "linkMonitor");
// socketProviderFailureId makes that socket-provider creator fail.
class FakeServiceFactory : public JInetDefaultServiceFactory
{
public:
    explicit FakeServiceFactory(std::shared_ptr<EventLog> log = nullptr) : _log(std::move(log)) {}

    // Every create call follows the same pattern. It checks failAt, makes a new fake, stores it in
    // the public field, replacing the previous one, and hands it out.
    QvResult createCredentialsStore(std::shared_ptr<IUserCredentialsStore>& made) override
    {
        if (_fails("store")) return _noMemory();
        store = std::make_shared<FakeCredentialsStore>(_log);
        made = store;
        return _made();
    }
    QvResult createSystemCredentials(std::shared_ptr<ICredentialsSource>& made) override
    {
        if (_fails("system")) return _noMemory();
        systemCredentials = std::make_shared<FakeCredentialsSource>();
        made = systemCredentials;
        return _made();
    }
    QvResult createSspiHelper(std::shared_ptr<IAuthSspiHelper>& helper) override
    {
        if (_fails("sspi")) return _noMemory();
        helper = std::make_shared<FakeSspiHelper>();
        // Unlike most fakes, every helper is kept, in call order.
        sspiHelpers.push_back(helper);
        return _made();
    }
    QvResult createNegotiateAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                               bool allowSystemCredentials,
                                               std::shared_ptr<IAuthFactoryCreator>& creator) override
    {
        if (_fails("negotiate")) return _noMemory();
        allowFlags.push_back(allowSystemCredentials);
        // The mask is 3 when system credentials are allowed and 2 otherwise. Digest and Basic
        // always get 2.
        creator = std::make_shared<FakeAuthFactoryCreator>(IAuthFactoryCreator::kSchemeNegotiate,
                                                           allowSystemCredentials ? 3 : 2, helper);
        return _made();
    }
    QvResult createNtlmAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper, bool allowSystemCredentials,
                                          std::shared_ptr<IAuthFactoryCreator>& creator) override
    {
        if (_fails("ntlm")) return _noMemory();
        allowFlags.push_back(allowSystemCredentials);
        creator = std::make_shared<FakeAuthFactoryCreator>(IAuthFactoryCreator::kSchemeNtlm,
                                                           allowSystemCredentials ? 3 : 2, helper);
        return _made();
    }
    QvResult createSspiDigestAuthFactoryCreator(const std::shared_ptr<IAuthSspiHelper>& helper,
                                                std::shared_ptr<IAuthFactoryCreator>& creator) override
    {
        if (_fails("digest")) return _noMemory();
        creator = std::make_shared<FakeAuthFactoryCreator>(IAuthFactoryCreator::kSchemeDigest, 2, helper);
        return _made();
    }
    QvResult createBasicAuthFactoryCreator(std::shared_ptr<IAuthFactoryCreator>& creator) override
    {
        if (_fails("basic")) return _noMemory();
        // Basic gets no SSPI helper, so its creator's helper stays null.
        creator = std::make_shared<FakeAuthFactoryCreator>(IAuthFactoryCreator::kSchemeBasic, 2);
        return _made();
    }
    QvResult createAddressResolver(std::shared_ptr<IAddressResolver>& resolver) override
    {
        if (_fails("resolver")) return _noMemory();
        // The resolver is handed out but not kept by the factory.
        resolver = std::make_shared<FakeAddressResolver>();
        return _made();
    }
    QvResult createSocketProviderCreator(int32 serviceId,
                                         std::shared_ptr<IJInetConnectionProviderCreatorInit>& creator) override
    {
        // A failed id is not recorded in socketProviderCreatorIds. With the default of 0, a
        // request for id 0 would fail.
        if (serviceId == socketProviderFailureId) return _noMemory();
        socketProviderCreatorIds.push_back(serviceId);
        creator = std::make_shared<FakeSocketProviderCreator>(serviceId);
        return _made();
    }
    QvResult createConnectionSpecStore(std::shared_ptr<IConnectionSpecStore>& made) override
    {
        if (_fails("specStore")) return _noMemory();
        specStore = std::make_shared<FakeSpecStore>();
        // Counts every store made, since the field keeps only the last.
        ++specStoresMade;
        made = specStore;
        return _made();
    }
    QvResult createRegMonitorCoordinator(std::shared_ptr<IRegMonitorCoordinator>& made) override
    {
        if (_fails("coordinator")) return _noMemory();
        coordinator = std::make_shared<FakeRegMonitorCoordinator>();
        made = coordinator;
        return _made();
    }
    QvResult createRegMonitor(std::shared_ptr<IRegMonitor>& made) override
    {
        if (_fails("regMonitor")) return _noMemory();
        regMonitor = std::make_shared<FakeRegMonitor>();
        made = regMonitor;
        return _made();
    }
    QvResult createLinkConnectMonitor(std::shared_ptr<IJInetLinkConnectMonitor>& made) override
    {
        if (_fails("linkMonitor")) return _noMemory();
        linkMonitor = std::make_shared<FakeLinkMonitor>();
        made = linkMonitor;
        return _made();
    }
    QvResult createSpecProviderCreator(int32 serviceId, bool preferFakeSsl,
                                       std::shared_ptr<IJInetService>& creator) override
    {
        // Delegates with a null spec, so both entry points record into specProviderCreators.
        return createExplicitSpecProviderCreator(serviceId, nullptr, preferFakeSsl, creator);
    }
    QvResult createExplicitSpecProviderCreator(int32 serviceId, const std::shared_ptr<JConnectionSpec>& spec,
                                               bool preferFakeSsl, std::shared_ptr<IJInetService>& creator) override
    {
        auto made = std::make_shared<FakeSpecProviderCreator>(serviceId, preferFakeSsl, spec);
        specProviderCreators.push_back(made);
        creator = made;
        return _made();
    }
    QvResult createCustomCdaRunner(const std::shared_ptr<JInetConfig>& config, bool preferFakeSsl,
                                   const std::shared_ptr<JAuthProvider>& authProvider,
                                   std::shared_ptr<ICustomCdaRunner>& runner) override
    {
        // failAt never applies here or to the UDP runner; both always succeed.
        auto made = std::make_shared<FakeCustomCdaRunner>();
        made->config = config;
        made->preferFakeSsl = preferFakeSsl;
        made->authProvider = authProvider;
        runner = made;
        return _made();
    }
    QvResult createTestUdpRunner(const std::shared_ptr<JInetConfig>& config,
                                 std::shared_ptr<ITestUdpRunner>& runner) override
    {
        auto made = std::make_shared<FakeTestUdpRunner>();
        made->config = config;
        runner = made;
        return _made();
    }

    // Compared for exact equality with each call's name. A value outside the listed names makes no
    // call fail.
    std::string failAt;
    int32 socketProviderFailureId = 0;

    std::shared_ptr<FakeCredentialsStore> store;
    std::shared_ptr<FakeCredentialsSource> systemCredentials;
    std::vector<std::shared_ptr<IAuthSspiHelper>> sspiHelpers;
    // The allow flags given to the Negotiate and NTLM creators, in call order.
    std::vector<bool> allowFlags;
    std::shared_ptr<FakeSpecStore> specStore;
    int specStoresMade = 0;
    std::shared_ptr<FakeRegMonitorCoordinator> coordinator;
    std::shared_ptr<FakeRegMonitor> regMonitor;
    std::shared_ptr<FakeLinkMonitor> linkMonitor;
    std::vector<std::shared_ptr<FakeSpecProviderCreator>> specProviderCreators;
    std::vector<int32> socketProviderCreatorIds;

private:
    bool _fails(const char* call) const { return failAt == call; }
    // The message marks the failure as one the test asked for.
    static QvResult _noMemory() { return QvResult(QvError::eNoMemory, u"failure asked by the test"); }
    static QvResult _made() { return QvResult(QvError::eNoError); }

    std::shared_ptr<EventLog> _log;
};

// Puts a factory in place of the installers' one while it lives.
class ScopedServiceFactory
{
public:
    // exchange returns the factory that was installed before, which is kept to restore later. The
    // class cannot be copied, so the restore happens once. Nested scopes must end in reverse order
    // for the original factory to come back.
    explicit ScopedServiceFactory(std::shared_ptr<IJInetServiceFactory> factory)
        : _previous(JInetServiceFactory::exchange(std::move(factory)))
    {
    }
    ~ScopedServiceFactory() { JInetServiceFactory::exchange(std::move(_previous)); }
    ScopedServiceFactory(const ScopedServiceFactory&) = delete;
    ScopedServiceFactory& operator=(const ScopedServiceFactory&) = delete;

private:
    std::shared_ptr<IJInetServiceFactory> _previous;
};

} // namespace sockets::jinet::servicefakes
