#pragma once
// Builds the configuration and statistics trees of an endpoint from their
// holders and logs a failed build through the tag "ApplicationServicesFactory::".

#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/app/service/ApplicationServicesStats.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::app::service {

class ApplicationServicesFactory
{
public:
    // The results of buildTree: eNoError with the tree kept by the holder,
    // eVerifyFailed for an incomplete holder, eNoMemory, or the first binding
    // failure; a failure is logged at level 3 with its code.
    static QvResult buildConfig(ApplicationServicesConfig& holder);
    static QvResult buildStats(ApplicationServicesStats& holder);
};

} // namespace comm::app::service
