#pragma once
// Builds the configuration and statistics trees of an endpoint from their
// holders (logging a failed build through the tag "ApplicationServicesFactory::")
// and assembles the thread services of an application thread over them, in
// this order: the services object with its lock ("locked": a real one, else
// one that does nothing) and, with "localTime", a time provider of its own;
// the configuration (0) and statistics (1) services; the queues service (3);
// with "boundIo" the io service (5); the scheduling service (4). Installing
// starts each service; stopping the services stops them by descending index.

#include <memory>

#include "comm/app/service/ApplicationServices.h"
#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/app/service/ApplicationServicesStats.h"
#include "comm/app/service/SchedulingAssembly.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::app::service {

class ApplicationServicesFactory
{
public:
    ApplicationServicesFactory() = default;
    // The handles the agent was given (either may be empty), the selector its
    // io service is handed, and the kind of its session.
    ApplicationServicesFactory(std::shared_ptr<ApplicationServicesConfig> config,
                               std::shared_ptr<ApplicationServicesStats> stats, int64 servicesSelector = 0,
                               uint16 sessionKind = 0);

    // The results of buildTree with a root node of that name: eNoError with the
    // tree kept by the holder, eVerifyFailed for an incomplete holder, eNoMemory,
    // or the first binding failure; a failure is logged at level 3 with its code.
    static QvResult buildConfig(ApplicationServicesConfig& holder, const QvString& name = QvString());
    static QvResult buildStats(ApplicationServicesStats& holder, const QvString& name = QvString());

    // Over the factory's handles when they are complete and the session kind is
    // not 0; otherwise over stand-alone trees with empty root names, which the
    // services own. The results of createWith or of building the trees.
    int32 create(std::shared_ptr<ApplicationServices>& out) const;
    // The whole assembly over built handles: 2022 for incomplete handles; 2004;
    // the first failure of a step (nothing in out).
    int32 createWith(const std::shared_ptr<ApplicationServicesConfig>& config,
                     const std::shared_ptr<ApplicationServicesStats>& stats,
                     std::shared_ptr<ApplicationServices>& out) const;
    // Installs the io service of the io kind at index 5 and hands out its read
    // and write parts: 2018 for a kind that cannot be built here; the
    // installation's failure.
    int32 buildIo(const std::shared_ptr<ApplicationServices>& services, const ApplicationServicesConfig& config,
                  const ApplicationServicesStats& stats, IoParts& out) const;

    // The same assembly without an io service, for threads that do no io of
    // their own.
    static int32 createServices(const std::shared_ptr<ApplicationServicesConfig>& config,
                                const std::shared_ptr<ApplicationServicesStats>& stats,
                                std::shared_ptr<ApplicationServices>& out);

private:
    int32 _assemble(const std::shared_ptr<ApplicationServicesConfig>& config,
                    const std::shared_ptr<ApplicationServicesStats>& stats, bool withIo,
                    std::shared_ptr<ApplicationServices>& out) const;

    std::shared_ptr<ApplicationServicesConfig> _config;
    std::shared_ptr<ApplicationServicesStats> _stats;
    int64 _servicesSelector = 0;
    uint16 _sessionKind = 0;
};

} // namespace comm::app::service
