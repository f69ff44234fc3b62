#include "comm/app/service/ApplicationServicesFactory.h"

#include "comm/config/ConfigTree.h"
#include "comm/logging/Log.h"
#include "comm/stats/StatsTree.h"
#include "comm/logging/StaticTags.h"

namespace comm::app::service {

namespace {

const logging::LogTag& factoryTag()
{
    return logging::staticTag(logging::StaticTag::ApplicationServicesFactory);
}

} // namespace

QvResult ApplicationServicesFactory::buildConfig(ApplicationServicesConfig& holder)
{
    const QvResult result = config::buildTree(holder, QvString());
    if (result.failed()) {
        logging::logResult(result.getCode(), 3, factoryTag(), u"buildConfig: failed to build configuration tree");
    }
    return result;
}

QvResult ApplicationServicesFactory::buildStats(ApplicationServicesStats& holder)
{
    const QvResult result = stats::buildTree(holder, QvString());
    if (result.failed()) {
        logging::logResult(result.getCode(), 3, factoryTag(), u"buildStats: failed to build statistics tree");
    }
    return result;
}

} // namespace comm::app::service
