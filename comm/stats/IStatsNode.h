#pragma once
// A node of the statistics tree: holds statistics records and only statistics
// nodes as children.

#include "comm/collect/ITreeNode.h"
#include "comm/stats/IStats.h"

namespace comm::stats {

class IStatsNode : public collect::ITreeNode<IStatsNode, IStats>
{
};

} // namespace comm::stats
