#pragma once
// A node of the configuration tree: holds configuration records and only
// configuration nodes as children.

#include "comm/collect/ITreeNode.h"
#include "comm/config/IConfig.h"

namespace comm::config {

class IConfigNode : public collect::ITreeNode<IConfigNode, IConfig>
{
};

} // namespace comm::config
