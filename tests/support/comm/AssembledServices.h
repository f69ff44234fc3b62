#pragma once
// The application services as their factory assembles them for a test, with
// the configuration and statistics records they were made from.

#include <memory>

#include "comm/app/service/ApplicationServicesFactory.h"

namespace qvtest {

struct AssembledServices
{
    std::shared_ptr<comm::app::service::ApplicationServicesConfig> config;
    std::shared_ptr<comm::app::service::ApplicationServicesStats> stats;
    std::shared_ptr<comm::app::service::ApplicationServices> services;
};

// 2000, or the first failure of building the records or the services.
inline int32 assembleServices(AssembledServices& out)
{
    using comm::app::service::ApplicationServicesFactory;
    out.config = std::make_shared<comm::app::service::ApplicationServicesConfig>();
    out.config->ownerKey = 1;
    out.stats = std::make_shared<comm::app::service::ApplicationServicesStats>();
    const QvResult config = ApplicationServicesFactory::buildConfig(*out.config);
    if (config.failed())
        return config.getCode();
    const QvResult stats = ApplicationServicesFactory::buildStats(*out.stats);
    if (stats.failed())
        return stats.getCode();
    return ApplicationServicesFactory::createServices(out.config, out.stats, out.services);
}

} // namespace qvtest
