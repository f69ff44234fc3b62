/*
 * Binds the four io records to child nodes of the io group.
 */
#include "comm/io/IoConfigs.h"

#include "comm/collect/NodeBuilding.h"
#include "comm/config/ConfigTree.h"

namespace comm::io {

using collect::bindInOrder;

QvResult IoConfigs::bind(config::IConfigNode& node)
{
    // Each lambda binds one shared handle to a child node of the given name; bindInOrder receives
    // them in this order.
    return bindInOrder([&] { return config::bindNode(node, u"network", network); },
                       [&] { return config::bindNode(node, u"address", address); },
                       [&] { return config::bindNode(node, u"security", security); },
                       [&] { return config::bindNode(node, u"crypto", crypto); });
}

} // namespace comm::io
