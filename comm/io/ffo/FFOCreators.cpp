/*
 * Builds monitors and servers and attaches each one to the registry's group for its isps list.
 * Each creator checks the listener, then fetches the installed registry, then builds the object,
 * then finds or makes the group. A failure at any step returns its code and leaves out unchanged.
 */
#include "comm/io/ffo/FFOCreators.h"

#include "comm/io/ffo/CFFOMain.h"
#include "comm/io/ffo/FFOGroup.h"
#include "comm/logging/Log.h"

namespace comm::io::ffo {

QvResult createFFOMonitor(const FFOServerList& servers, std::shared_ptr<IFFOSwitchListener> listener,
                          std::shared_ptr<FFOMonitor>& out)
{
    if (!listener) return QvResult(QvError::eNullPointer);
    std::shared_ptr<CFFOMain> registry;
    QvResult found = CFFOMain::current(registry);
    if (found.failed()) return found;
    // The object is built before the group lookup. If getOrCreateGroup fails, the object is
    // dropped without being attached.
    auto monitor = std::make_shared<FFOMonitor>(servers.isps, std::move(listener), registry);
    logging::log(0, u"Creating FFO monitor for [%s]", joinedText(servers.isps).getText());
    std::shared_ptr<FFOGroup> group;
    // Groups are keyed by the isps list alone, so objects with equal isps share a group.
    const int32 code = registry->getOrCreateGroup(servers.isps, group);
    if (qvFailed(code)) return QvResult(code);
    monitor->attach(group);
    out = std::move(monitor);
    return QvResult(QvError::eNoError);
}

QvResult createFFOServer(const FFOServerList& lists, bool enabled, std::shared_ptr<IFFOServerListener> listener,
                         std::shared_ptr<FFOServer>& out)
{
    if (!listener) return QvResult(QvError::eNullPointer);
    std::shared_ptr<CFFOMain> registry;
    QvResult found = CFFOMain::current(registry);
    if (found.failed()) return found;
    // Unlike the monitor, the server is not given the registry here.
    auto server = std::make_shared<FFOServer>(lists, enabled, std::move(listener));
    logging::log(0, u"Creating FFO server [%s] for [%s]", server->ipsText().getText(), server->ispsText().getText());
    std::shared_ptr<FFOGroup> group;
    const int32 code = registry->getOrCreateGroup(lists.isps, group);
    if (qvFailed(code)) return QvResult(code);
    server->attach(group);
    out = std::move(server);
    return QvResult(QvError::eNoError);
}

} // namespace comm::io::ffo
