#pragma once
// The registry's creators of monitors and servers. Without an installed
// registry both answer 2007 "FFO not initialized"; an empty listener gives 2002.

#include <memory>

#include "comm/io/ffo/FFOMonitor.h"
#include "comm/io/ffo/FFOServer.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::io::ffo {

// A monitor for the server list's channels, attached to the group of its isps.
QvResult createFFOMonitor(const FFOServerList& servers, std::shared_ptr<IFFOSwitchListener> listener,
                          std::shared_ptr<FFOMonitor>& out);
// A server, attached to the group of its isps (activated there when no server
// is active and it is enabled).
QvResult createFFOServer(const FFOServerList& lists, bool enabled, std::shared_ptr<IFFOServerListener> listener,
                         std::shared_ptr<FFOServer>& out);

} // namespace comm::io::ffo
