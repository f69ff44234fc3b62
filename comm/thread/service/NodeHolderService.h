#pragma once
// The configuration and statistics services of a thread (services 0 and 1):
// they hold the root node of the thread's tree.

#include <memory>

#include "comm/config/IConfigNode.h"
#include "comm/stats/IStatsNode.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/service/ThreadServices.h"

namespace comm::thread::service {

template <typename NodeT>
class NodeHolderService : public IThreadService, public IStartable
{
public:
    explicit NodeHolderService(std::shared_ptr<NodeT> root) : _root(std::move(root)) {}

    int32 start() override { return QvError::eNoError; }
    int32 stop() override { return QvError::eNoError; }
    void get(std::shared_ptr<NodeT>& out) const { out = _root; }
    // The node at path below the root; null without a root or node.
    NodeT* find(const QvString& path) const { return _root ? _root->find(path) : nullptr; }

private:
    std::shared_ptr<NodeT> _root;
};

using ConfigHolderService = NodeHolderService<config::IConfigNode>;
using StatsHolderService = NodeHolderService<stats::IStatsNode>;

// The calling thread's configuration root: 2000, or 2007 without the service or a root.
int32 getConfigRoot(std::shared_ptr<config::IConfigNode>& out);
// The calling thread's statistics root: 2000, or 2007 without the service or a root.
int32 getStatsRoot(std::shared_ptr<stats::IStatsNode>& out);

} // namespace comm::thread::service
