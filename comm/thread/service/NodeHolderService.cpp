/*
 * Both root getters share one template. It finds the calling thread's holder by index as the
 * holder of that node type and copies its root, answering 2007 when either is missing.
 */
#include "comm/thread/service/NodeHolderService.h"

namespace comm::thread::service {

namespace {

template <typename NodeT>
int32 getRoot(int32 index, std::shared_ptr<NodeT>& out)
{
    out.reset();
    std::shared_ptr<NodeHolderService<NodeT>> holder;
    const int32 code = getService(index, nullptr, holder);
    if (code > QvError::eNoError) return code;
    holder->get(out);
    return out ? QvError::eNoError : QvError::eNotInitialized;
}

} // namespace

int32 getConfigRoot(std::shared_ptr<config::IConfigNode>& out)
{
    return getRoot(kConfigurationService, out);
}

int32 getStatsRoot(std::shared_ptr<stats::IStatsNode>& out)
{
    return getRoot(kStatisticsService, out);
}

} // namespace comm::thread::service
