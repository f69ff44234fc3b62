/*
 * Turns a test configuration into a scenario of agents linked through connection-spec collectors,
 * and keeps the process to one builder at a time. Each build runs _prepare for the detection
 * settings and SequenceKeys, adds its agents in dependency order (detection feeds the found
 * collector, the secure communications test turns found into verified, and the range agents listen
 * to verified), registers both collectors under kCollectorKey and opens the report files. The
 * instance and its owner live as long as the builder, and the destructor lets them go on a worker
 * thread of their own.
 */
#include "wizard/lib/Scenario/CKVLTestSequenceBuilder.h"

#include <limits>

#include "comm/thread/QvMethodTask.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/File/QvFileSpec.h"
#include "runtime/Shared/Threads/QvWorkerThread.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Config/WizardConfig.h"
#include "wizard/lib/Impl/IWizInstance.h"
#include "wizard/lib/Impl/WizCdaSettings.h"
#include "wizard/lib/Impl/WizHost.h"
#include "wizard/lib/Impl/WizInstance.h"
#include "wizard/lib/Report/WizReport.h"
#include "wizard/lib/Scenario/CDnsAgent.h"
#include "wizard/lib/Scenario/CIpRangeTestAgent.h"
#include "wizard/lib/Scenario/COrloCdaAgent.h"
#include "wizard/lib/Scenario/COrloConnectionSpecCollector.h"
#include "wizard/lib/Scenario/CQvRpcAgent.h"
#include "wizard/lib/Scenario/CQvRpcIpRangeDownloadAgent.h"
#include "wizard/lib/Scenario/CTestScenario.h"
#include "wizard/lib/Scenario/CUdpAgent.h"
#include "wizard/lib/Scenario/CWizInstanceOwner.h"

// The configuration keys a build reads, in the agents' terms.
struct SequenceKeys
{
    AgentGateway tcp;
    CUdpAgent::Server udp;
    bool dnsTest = false;
    bool udpTest = false;
    bool ipRangeTest = false;
};

namespace {

// Indexed in step with _reportPaths and with the summary, regular, network-test and backup opens
// in _openReportFiles, so the order of the names must not change.
constexpr const QvChar* kReportFileNames[] = {u"KVLsummary.txt", u"KVLregular.txt", u"KVLnetTest.txt",
                                              u"KVLbackup.txt"};

// Ports outside 1..65535 cannot be tested: they are left out with a warning.
std::vector<uint32> portsOf(const std::vector<int32>& configured)
{
    // For a configured list of {80, 0, 70000, 443} this yields {80, 443}, and one warning is
    // logged each for 0 and 70000.
    std::vector<uint32> ports;
    for (const int32 port : configured) {
        if (port >= 1 && port <= std::numeric_limits<uint16>::max()) {
            ports.push_back(static_cast<uint32>(port));
            continue;
        }
        QvDebug::logMessage(2, nullptr, u"KVLTestSequenceBuilder", u"Port %d is left out: not a port number",
                            port);
    }
    return ports;
}

SequenceKeys readKeys(QvContainer& container)
{
    const WizardConfig config(container);
    SequenceKeys keys;
    // A negative configured timeout becomes a budget of 0 before the cast, so it cannot wrap into
    // a huge unsigned value: -5 gives 0 and 3000 stays 3000.
    keys.tcp.budgetMs = static_cast<uint32>(std::max(config.getTimeoutMs(), 0));
    keys.tcp.serverType = config.getTcpServer();
    keys.tcp.ipv4Address = config.getTcpIpv4Address();
    keys.tcp.dnsName = config.getTcpHostDns();
    keys.tcp.ports = portsOf(config.getPorts());
    keys.udp.serverType = config.getUdpServer();
    keys.udp.ipv4Address = config.getUdpIpv4Address();
    keys.udp.dnsName = config.getUdpHostDns();
    keys.udp.ports = portsOf(config.getUdpPorts());
    keys.dnsTest = config.getEnableDnsTest();
    keys.udpTest = config.getEnableUdpTest();
    keys.ipRangeTest = config.getEnableIpRangeTest();
    return keys;
}

// A host of the instance; a missing one is the instance's failure with the builder's location.
template <typename Host>
QvResult fetchHost(IWizInstance& instance, QvResult (IWizInstance::*get)(std::shared_ptr<Host>&),
                   std::shared_ptr<Host>& host)
{
    // Calls the given IWizInstance getter through the member pointer, so one helper serves the
    // Orlo, RPC, probe, net-test and UDP hosts.
    const QvResult fetched = (instance.*get)(host);
    if (fetched.failed()) return appendedAt(fetched, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

// The builder's references to the instance, let go on the release thread.
struct InstanceRelease
{
    std::shared_ptr<IWizInstance> instance;
    std::shared_ptr<CWizInstanceOwner> owner;

    // Resets the owner before the instance, so the owner goes first while the instance reference
    // is still held here.
    void drop()
    {
        owner.reset();
        instance.reset();
    }
};

std::mutex& builderLock()
{
    // Function-local static, so it exists before any create call whatever the order of static
    // initialization.
    static std::mutex lock;
    return lock;
}

// The one builder of the process, while it lives.
std::weak_ptr<CKVLTestSequenceBuilder>& theBuilder()
{
    static std::weak_ptr<CKVLTestSequenceBuilder> builder;
    return builder;
}

} // namespace

QvResult CKVLTestSequenceBuilder::create(std::shared_ptr<CKVLTestSequenceBuilder>& builder)
{
    return create(nullptr, builder);
}

QvResult CKVLTestSequenceBuilder::create(std::shared_ptr<IWizInstance> instance,
                                         std::shared_ptr<CKVLTestSequenceBuilder>& builder)
{
    // The lock covers both the expiry check and the store into theBuilder, so two concurrent
    // creates cannot both find the slot empty.
    std::lock_guard guard(builderLock());
    if (!theBuilder().expired())
        return QvResult::makeError(QvError::eExists, u"A builder for KVL already exists", QV_LOCATION);
    // Without a caller's instance, one is installed here. A failed install is only logged; if the
    // instance is then null, each build is refused by _prepare with ePreconditionFailed.
    if (!instance) {
        std::shared_ptr<WizInstance> installed;
        const QvResult result = installWizInstance(installed);
        // A library that could not start refuses every test, which the run then reports.
        if (result.failed()) result.logError(u"The test library instance did not start");
        instance = std::move(installed);
    }
    builder = std::shared_ptr<CKVLTestSequenceBuilder>(new CKVLTestSequenceBuilder(std::move(instance)));
    // Only a weak reference is kept, so the slot frees itself once the last caller's shared_ptr to
    // the builder is gone.
    theBuilder() = builder;
    return QvResult(QvError::eNoError);
}

// _owner is built from _instance in the initializer list, which relies on _instance being declared
// before _owner in the class.
CKVLTestSequenceBuilder::CKVLTestSequenceBuilder(std::shared_ptr<IWizInstance> instance)
    : _instance(std::move(instance)), _owner(std::make_shared<CWizInstanceOwner>(_instance))
{
    QvString program;
    QvString folder;
    // By default the report files go in the folder of the running module. If its name cannot be
    // read, the folder stays empty and the file names are used without a directory.
    if (QvFileSpec::getModuleFileName(program).succeeded())
        QvFileSpec::getPart(folder, QvFileSpec::eRootAndDirectories, program);
    setReportFolder(folder);
}

CKVLTestSequenceBuilder::~CKVLTestSequenceBuilder()
{
    // The members are moved out, so the only references the builder still holds live in this
    // shared InstanceRelease, and drop lets them go on the worker thread.
    const auto release = std::make_shared<InstanceRelease>(InstanceRelease{std::move(_instance), std::move(_owner)});
    QvWorkerThread releaser(u"Release_WizInstance", QvThread::kComMultithreaded);
    releaser.start();
    releaser.addTask(std::make_shared<comm::thread::QvMethodTask<InstanceRelease>>(release, &InstanceRelease::drop));
    // Waits until the drop task has run, so the instance is released before the destructor
    // returns, whatever thread dropped the builder.
    releaser.flush(QvThread::kInfinite, true);
    releaser.requestStop();
    releaser.join(QvThread::kInfinite, false, true);
}

QvContainer CKVLTestSequenceBuilder::createConfig()
{
    return QvContainer();
}

void CKVLTestSequenceBuilder::setReportFolder(const QvString& folder)
{
    // The base path is built outside the lock, and the lock is held only while the four paths are
    // written.
    QvString base = folder;
    QvFileSpec::addTrailingBackslash(base);
    std::lock_guard guard(_lock);
    for (std::size_t index = 0; index < _reportPaths.size(); ++index) _reportPaths[index] = base + kReportFileNames[index];
}

std::array<QvString, 4> CKVLTestSequenceBuilder::getReportPaths()
{
    std::lock_guard guard(_lock);
    // Returns a copy taken under the lock, so a caller gets four paths from a single
    // setReportFolder call.
    return _reportPaths;
}

QvResult CKVLTestSequenceBuilder::buildStandardSequence(QvContainer& config, std::shared_ptr<ITestSequence>& sequence)
{
    std::shared_ptr<WizCdaSettings> settings;
    SequenceKeys keys;
    if (const QvResult prepared = _prepare(config, settings, keys); prepared.failed()) return prepared;
    {
        std::lock_guard guard(_lock);
        // Only one standard sequence may be alive at once. While the last one is still held
        // somewhere it is handed back through sequence along with eExists, and nothing new is
        // built.
        if (std::shared_ptr<CTestScenario> last = _lastStandard.lock()) {
            sequence = std::move(last);
            return QvResult::makeError(QvError::eExists, u"The last standard sequence is still in use", QV_LOCATION);
        }
    }
    const std::shared_ptr<CTestScenario> scenario = CTestScenario::create(_owner);
    const auto found = std::make_shared<COrloConnectionSpecCollector>();
    const auto verified = std::make_shared<COrloConnectionSpecCollector>();
    // Filled by _addSecureCommTest and passed on to _addRangeAgents, so the download agent uses
    // the same RPC host as the secure communications test.
    std::shared_ptr<WizRpc> rpcHost;
    QvResult built = _addDetection(*scenario, keys, settings, found);
    if (built.succeeded()) built = _addSecureCommTest(*scenario, keys, found, verified, rpcHost);
    if (built.succeeded() && keys.ipRangeTest) built = _addRangeAgents(*scenario, keys, rpcHost, verified);
    if (built.succeeded()) {
        scenario->registerFound(kCollectorKey, found);
        scenario->registerVerified(kCollectorKey, verified);
        built = _addAdditionalTests(*scenario, keys);
    }
    // On any failure the partly built scenario is dropped: sequence is left untouched and no
    // report file is opened.
    if (built.failed()) return built;
    _openReportFiles();
    sequence = scenario;
    std::lock_guard guard(_lock);
    // Stored only after a successful build, so a failed build never blocks the next one.
    _lastStandard = scenario;
    return QvResult(QvError::eNoError);
}

QvResult CKVLTestSequenceBuilder::buildAdvancedSequence(QvContainer& config, std::shared_ptr<ITestSequence>& sequence)
{
    std::shared_ptr<WizCdaSettings> settings;
    SequenceKeys keys;
    if (const QvResult prepared = _prepare(config, settings, keys); prepared.failed()) return prepared;
    const std::shared_ptr<CTestScenario> scenario = CTestScenario::create(_owner);
    // Every spec found counts as verified: there is no secure communications test.
    const auto found = std::make_shared<COrloConnectionSpecCollector>();
    QvResult built = _addDetection(*scenario, keys, settings, found);
    if (built.succeeded()) {
        scenario->registerFound(kCollectorKey, found);
        scenario->registerVerified(kCollectorKey, found);
        built = _addAdditionalTests(*scenario, keys);
    }
    if (built.failed()) return built;
    _openReportFiles();
    sequence = scenario;
    return QvResult(QvError::eNoError);
}

QvResult CKVLTestSequenceBuilder::buildValidationSequence(QvContainer& config,
                                                          const std::shared_ptr<WizConnectionSpecView>& spec,
                                                          std::shared_ptr<ITestSequence>& sequence)
{
    // Checked before _prepare so that a null spec never creates detection settings.
    if (!spec) return QvResult::makeError(QvError::eNullPointer, u"No connection spec to validate", QV_LOCATION);
    std::shared_ptr<WizCdaSettings> settings;
    SequenceKeys keys;
    if (const QvResult prepared = _prepare(config, settings, keys); prepared.failed()) return prepared;
    const std::shared_ptr<CTestScenario> scenario = CTestScenario::create(_owner);
    const auto found = std::make_shared<COrloConnectionSpecCollector>();
    const auto verified = std::make_shared<COrloConnectionSpecCollector>();
    std::shared_ptr<WizRpc> rpcHost;
    // No detection agent is added: the caller's spec stands in for what detection would find.
    QvResult built = _addSecureCommTest(*scenario, keys, found, verified, rpcHost);
    if (built.succeeded() && keys.ipRangeTest) built = _addRangeAgents(*scenario, keys, rpcHost, verified);
    if (built.failed()) return built;
    scenario->registerFound(kCollectorKey, found);
    scenario->registerVerified(kCollectorKey, verified);
    _openReportFiles();
    sequence = scenario;
    // The secure communications test holds the connection method before the sequence starts.
    found->submitSpec(spec);
    return QvResult(QvError::eNoError);
}

QvResult CKVLTestSequenceBuilder::writeReport()
{
    std::shared_ptr<WizReport> report;
    // Fails with ePreconditionFailed when there is no instance, when the instance has no report,
    // or when fetching the report fails.
    if (!_instance || _instance->getReport(report).failed() || !report)
        return QvResult::makeError(QvError::ePreconditionFailed, u"No report to write", QV_LOCATION);
    return report->writeFinalReport();
}

QvResult CKVLTestSequenceBuilder::_prepare(QvContainer& config, std::shared_ptr<WizCdaSettings>& settings,
                                           SequenceKeys& keys)
{
    if (!_instance)
        return QvResult::makeError(QvError::ePreconditionFailed, u"No test library instance", QV_LOCATION);
    if (const QvResult created = _instance->createCdaSettings(settings); created.failed())
        return appendedAt(created, QV_LOCATION);
    WizardConfig view(config);
    // Settings come from a nested wizard configuration when there is one, while the SequenceKeys
    // are always read from the outer configuration.
    if (view.hasWizConfig()) {
        QvContainer wizConfig = view.getWizConfig();
        WizardConfig(wizConfig).applyToCdaSettings(settings);
    }
    keys = readKeys(config);
    return QvResult(QvError::eNoError);
}

QvResult CKVLTestSequenceBuilder::_addDetection(CTestScenario& scenario, const SequenceKeys& keys,
                                                const std::shared_ptr<WizCdaSettings>& settings,
                                                const std::shared_ptr<COrloConnectionSpecCollector>& found)
{
    std::shared_ptr<WizOrlo> host;
    if (const QvResult fetched = fetchHost(*_instance, &IWizInstance::getOrloHost, host); fetched.failed())
        return fetched;
    // Detection gets the TCP gateway keys and the prepared settings, and every spec it finds goes
    // to found.
    const std::shared_ptr<COrloCdaAgent> detection = COrloCdaAgent::create(std::move(host), keys.tcp, settings);
    detection->setSpecCollector(found);
    scenario.addAgent(detection);
    return QvResult(QvError::eNoError);
}

QvResult CKVLTestSequenceBuilder::_addSecureCommTest(CTestScenario& scenario, const SequenceKeys& keys,
                                                     const std::shared_ptr<COrloConnectionSpecCollector>& found,
                                                     const std::shared_ptr<COrloConnectionSpecCollector>& verified,
                                                     std::shared_ptr<WizRpc>& rpcHost)
{
    if (const QvResult fetched = fetchHost(*_instance, &IWizInstance::getRpcHost, rpcHost); fetched.failed())
        return fetched;
    const std::shared_ptr<CQvRpcAgent> rpc = CQvRpcAgent::create(rpcHost, keys.tcp);
    // The RPC agent listens on found, so it receives only the first spec detection finds, and it
    // writes to verified only when its test passes.
    found->addListener(rpc);
    rpc->setOutputCollector(verified);
    scenario.addAgent(rpc);
    return QvResult(QvError::eNoError);
}

QvResult CKVLTestSequenceBuilder::_addRangeAgents(CTestScenario& scenario, const SequenceKeys& keys,
                                                  const std::shared_ptr<WizRpc>& rpcHost,
                                                  const std::shared_ptr<COrloConnectionSpecCollector>& verified)
{
    std::shared_ptr<WizProbe> probeHost;
    if (const QvResult fetched = fetchHost(*_instance, &IWizInstance::getProbeHost, probeHost); fetched.failed())
        return fetched;
    // The probe test is handed to the download agent and also listens on verified. Per its own
    // header, it asks for units only once it holds both the ranges and a spec.
    const std::shared_ptr<CIpRangeTestAgent> test =
        CIpRangeTestAgent::create(std::move(probeHost), keys.tcp.budgetMs, keys.tcp.ports);
    const std::shared_ptr<CQvRpcIpRangeDownloadAgent> download =
        CQvRpcIpRangeDownloadAgent::create(rpcHost, keys.tcp, test);
    verified->addListener(download);
    verified->addListener(test);
    // The download agent is added before the test it feeds.
    scenario.addAgent(download);
    scenario.addAgent(test);
    return QvResult(QvError::eNoError);
}

QvResult CKVLTestSequenceBuilder::_addAdditionalTests(CTestScenario& scenario, const SequenceKeys& keys)
{
    if (keys.dnsTest) {
        std::shared_ptr<WizNetTest> host;
        if (const QvResult fetched = fetchHost(*_instance, &IWizInstance::getNetTestHost, host); fetched.failed())
            return fetched;
        // The DNS test takes its host name from the product settings, not from the configuration.
        scenario.addAgent(CDnsAgent::create(std::move(host), getProductSettings().publicWebHostName));
    }
    if (keys.udpTest) {
        std::shared_ptr<WizUdp> host;
        if (const QvResult fetched = fetchHost(*_instance, &IWizInstance::getUdpHost, host); fetched.failed())
            return fetched;
        scenario.addAgent(CUdpAgent::create(std::move(host), keys.udp));
    }
    return QvResult(QvError::eNoError);
}

void CKVLTestSequenceBuilder::_openReportFiles()
{
    std::shared_ptr<WizReport> report;
    // A missing report is only logged, so the build still succeeds and the run goes on without
    // report files.
    if (_instance->getReport(report).failed() || !report) {
        QvDebug::logMessage(3, nullptr, u"KVLTestSequenceBuilder", u"%s", u"The library has no report to write to");
        return;
    }
    const std::array<QvString, 4> paths = getReportPaths();
    // Every file is opened even when an earlier one fails, because each open is its own element of
    // the array, and the elements are evaluated left to right.
    const QvResult opened[] = {report->createSummaryFile(paths[0]), report->createRegularFile(paths[1]),
                               report->createNetTestFile(paths[2]), report->openBackupLog(paths[3])};
    for (const QvResult& result : opened) {
        if (result.failed()) result.logError(u"A report file could not be opened");
    }
}
