#pragma once
// Builds the configuration and statistics trees of an endpoint from their
// holders (logging a failed build through the tag "ApplicationServicesFactory::")
// and makes the thread services of an application-services thread over them.

#include <memory>

#include "comm/app/service/ApplicationServices.h"
#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/app/service/ApplicationServicesStats.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::app::service {

class ApplicationServicesFactory
{
public:
    // The results of buildTree with a root node of that name: eNoError with the
    // tree kept by the holder, eVerifyFailed for an incomplete holder, eNoMemory,
    // or the first binding failure; a failure is logged at level 3 with its code.
    static QvResult buildConfig(ApplicationServicesConfig& holder, const QvString& name = QvString());
    static QvResult buildStats(ApplicationServicesStats& holder, const QvString& name = QvString());

    // Thread services over two built trees: their roots, a loaded queues service
    // (the process-wide queues provider's) and a started scheduling service whose
    // task scheduler has the timed schedule and both dispatch schedules, over the
    // holders' scheduler and schedule records. 2021 for a holder without a tree;
    // 2004; the queues service's load failure.
    static int32 createServices(const std::shared_ptr<ApplicationServicesConfig>& config,
                                const std::shared_ptr<ApplicationServicesStats>& stats,
                                std::shared_ptr<ApplicationServices>& out);
};

} // namespace comm::app::service
