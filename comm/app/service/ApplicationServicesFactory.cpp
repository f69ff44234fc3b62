/*
 * Builds configuration and statistics trees and assembles an ApplicationServices object over them.
 * create uses the factory's own handles when they are complete and a session kind is set;
 * otherwise it builds fresh holders. Both paths, and createServices, reach _assemble. _assemble
 * makes the lock and the optional time provider, starts the services object, then installs the
 * node, queues, optional io and scheduling services in sequence. Any code at or below eNoError
 * counts as success, and the first code above it stops the sequence with out untouched.
 */
#include "comm/app/service/ApplicationServicesFactory.h"

#include "comm/app/service/IoServiceAssembly.h"
#include "comm/collect/NoThrowMake.h"
#include "comm/config/ConfigTree.h"
#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/queues/QueuesService.h"
#include "comm/stats/StatsTree.h"
#include "comm/thread/EmptyLock.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/service/NodeHolderService.h"
#include "comm/time/provider/TimeProvider.h"

namespace comm::app::service {

namespace thread_service = comm::thread::service;

namespace {

// The owner of the trees a factory builds for itself.
constexpr uint16 kStandAloneOwnerKey = 1;

const logging::LogTag& factoryTag()
{
    return logging::staticTag(logging::StaticTag::ApplicationServicesFactory);
}

// A scheduler record with locked == 0 gets a lock that does nothing. No scheduler record, or any
// non-zero locked, gets a real mutex. The function returns eNoMemory when the chosen lock cannot
// be made.
int32 makeLock(const ApplicationServicesConfig& config, std::shared_ptr<comm::thread::ILockable>& out)
{
    const auto& scheduler = config.scheduling.scheduler;
    if (scheduler && scheduler->locked == 0)
        out = collect::makeSharedNoThrow<comm::thread::EmptyLock>();
    else
        out = collect::makeSharedNoThrow<comm::thread::Lockable<QvMutex>>(u"ApplicationServices::Lock");
    return out ? QvError::eNoError : QvError::eNoMemory;
}

int32 makeTimeProvider(const ApplicationServicesConfig& config, std::shared_ptr<time::ITimeProvider>& out)
{
    const auto& scheduler = config.scheduling.scheduler;
    // Without a scheduler record, or with localTime 0, out stays empty and the services object
    // gets no provider of its own.
    if (!scheduler || scheduler->localTime == 0)
        return QvError::eNoError;
    std::shared_ptr<time::TimeProvider> provider;
    const QvResult made = time::newTimeProvider(provider);
    // out is assigned before the result is checked, so it holds whatever newTimeProvider left;
    // _assemble returns without using it when the code reports failure.
    out = provider;
    return made.getCode();
}

// The holder's own tree, else the node it was bound to; kept alive with the holder.
template <typename NodeT, typename HolderT>
std::shared_ptr<NodeT> rootOf(const std::shared_ptr<HolderT>& holder, NodeT* bound)
{
    // Uses the aliasing constructor: the result points at the node but shares ownership with the
    // holder, so the node lives as long as any service keeps it. The stats caller passes null as
    // the fallback, so an unbuilt stats holder yields an empty pointer.
    NodeT* root = holder->tree() ? holder->tree() : bound;
    return root ? std::shared_ptr<NodeT>(holder, root) : nullptr;
}

int32 installNodeServices(ApplicationServices& services, const std::shared_ptr<ApplicationServicesConfig>& config,
                          const std::shared_ptr<ApplicationServicesStats>& stats)
{
    const auto configService = collect::makeSharedNoThrow<thread_service::ConfigHolderService>(
        rootOf<config::IConfigNode>(config, config->boundNode()));
    const auto statsService = collect::makeSharedNoThrow<thread_service::StatsHolderService>(
        rootOf<comm::stats::IStatsNode>(stats, nullptr));
    if (!configService || !statsService)
        return QvError::eNoMemory;
    // The configuration service is installed first; the statistics service is installed only if
    // that succeeded, and its code is returned.
    const int32 installed = services.setService(thread_service::kConfigurationService, configService);
    return installed > QvError::eNoError ? installed
                                         : services.setService(thread_service::kStatisticsService, statsService);
}

int32 installQueues(ApplicationServices& services, std::shared_ptr<comm::queues::QueuesService>& out)
{
    out = collect::makeSharedNoThrow<comm::queues::QueuesService>();
    if (!out)
        return QvError::eNoMemory;
    return services.setService(thread_service::kQueuesService, out);
}

} // namespace

ApplicationServicesFactory::ApplicationServicesFactory(std::shared_ptr<ApplicationServicesConfig> config,
                                                       std::shared_ptr<ApplicationServicesStats> stats,
                                                       int64 servicesSelector, uint16 sessionKind)
    : _config(std::move(config)), _stats(std::move(stats)), _servicesSelector(servicesSelector),
      _sessionKind(sessionKind)
{
}

QvResult ApplicationServicesFactory::buildConfig(ApplicationServicesConfig& holder, const QvString& name)
{
    const QvResult result = config::buildTree(holder, name);
    if (result.failed()) {
        logging::logResult(result.getCode(), 3, factoryTag(), u"buildConfig: failed to build configuration tree");
    }
    return result;
}

QvResult ApplicationServicesFactory::buildStats(ApplicationServicesStats& holder, const QvString& name)
{
    const QvResult result = stats::buildTree(holder, name);
    if (result.failed()) {
        logging::logResult(result.getCode(), 3, factoryTag(), u"buildStats: failed to build statistics tree");
    }
    return result;
}

int32 ApplicationServicesFactory::create(std::shared_ptr<ApplicationServices>& out) const
{
    // This is the fast path. A complete config implies a non-zero ownerKey and a remembered root.
    // _stats is passed as given, and _assemble rejects it only when it is null.
    if (_config && _config->isComplete() && _sessionKind != 0)
        return createWith(_config, _stats, out);
    const auto config = collect::makeSharedNoThrow<ApplicationServicesConfig>();
    const auto stats = collect::makeSharedNoThrow<ApplicationServicesStats>();
    if (!config || !stats)
        return QvError::eNoMemory;
    // Keeps the owner's key when one was given, so the fresh tree can be complete. For example, no
    // _config, or a key of 0, gives kStandAloneOwnerKey, which is 1.
    config->ownerKey = _config && _config->ownerKey != 0 ? _config->ownerKey : kStandAloneOwnerKey;
    QvResult built = buildConfig(*config);
    // Statistics are built only after the configuration tree succeeds. Either failure's code is
    // returned, and no services are assembled.
    if (built.succeeded())
        built = buildStats(*stats);
    if (built.failed())
        return built.getCode();
    return createWith(config, stats, out);
}

int32 ApplicationServicesFactory::createWith(const std::shared_ptr<ApplicationServicesConfig>& config,
                                             const std::shared_ptr<ApplicationServicesStats>& stats,
                                             std::shared_ptr<ApplicationServices>& out) const
{
    return _assemble(config, stats, true, out);
}

int32 ApplicationServicesFactory::createServices(const std::shared_ptr<ApplicationServicesConfig>& config,
                                                 const std::shared_ptr<ApplicationServicesStats>& stats,
                                                 std::shared_ptr<ApplicationServices>& out)
{
    // A default-constructed factory carries selector 0 and no handles; with withIo false the
    // assembly never reaches buildIo, which is the only reader of the selector.
    return ApplicationServicesFactory()._assemble(config, stats, false, out);
}

int32 ApplicationServicesFactory::buildIo(const std::shared_ptr<ApplicationServices>& services,
                                          const ApplicationServicesConfig& config,
                                          const ApplicationServicesStats& stats, IoParts& out) const
{
    if (!services)
        return QvError::eNotInitialized;
    return installIoService(*services, config, stats, _servicesSelector, out);
}

int32 ApplicationServicesFactory::_assemble(const std::shared_ptr<ApplicationServicesConfig>& config,
                                            const std::shared_ptr<ApplicationServicesStats>& stats, bool withIo,
                                            std::shared_ptr<ApplicationServices>& out) const
{
    // Only null handles are rejected here; the holders' completeness is not checked again.
    if (!config || !stats)
        return QvError::eVerifyFailed;
    std::shared_ptr<comm::thread::ILockable> lock;
    std::shared_ptr<time::ITimeProvider> timeProvider;
    // The time provider is made only after the lock succeeds. Either failure ends assembly before
    // any services object exists.
    int32 code = makeLock(*config, lock);
    if (code <= QvError::eNoError)
        code = makeTimeProvider(*config, timeProvider);
    if (code > QvError::eNoError)
        return code;
    const auto services = collect::makeSharedNoThrow<ApplicationServices>(lock, timeProvider, config, stats);
    if (!services)
        return QvError::eNoMemory;

    std::shared_ptr<comm::queues::QueuesService> queues;
    IoParts io;
    code = services->start();
    if (code <= QvError::eNoError)
        code = installNodeServices(*services, config, stats);
    if (code <= QvError::eNoError)
        code = installQueues(*services, queues);
    // The io service is built only on the createWith path and only when the scheduler record sets
    // boundIo. Otherwise io stays an empty IoParts, which is still handed to the scheduling
    // service.
    if (code <= QvError::eNoError && withIo && config->scheduling.scheduler->boundIo != 0)
        code = buildIo(services, *config, *stats, io);
    std::shared_ptr<schedule::service::SchedulingService> scheduling;
    // The scheduling service comes last because it takes the queues and io parts from the earlier
    // steps.
    if (code <= QvError::eNoError)
        code = makeSchedulingService(*config, *stats, io, queues, scheduling);
    if (code <= QvError::eNoError)
        code = services->setService(thread_service::kSchedulingService, scheduling);
    if (code > QvError::eNoError)
        return code;
    // out is written only here, so any failure leaves the caller's pointer as it was; the partly
    // assembled services object goes with the local handle.
    out = services;
    return QvError::eNoError;
}

} // namespace comm::app::service
