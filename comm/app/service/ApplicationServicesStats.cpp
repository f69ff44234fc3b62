/*
 * Binds the endpoint's statistics records into a tree one group at a time and remembers the root
 * and the added spany group. ApplicationServicesStats::bind binds io and scheduling, then adds
 * spany as a new child of the root. It then binds transport and copies those record pointers into
 * the session, so the session can reuse them. keepTree retargets the remembered root when the kept
 * tree is replaced, and dropTree forgets the raw node pointers.
 */
#include "comm/app/service/ApplicationServicesStats.h"

#include "comm/stats/StatsTree.h"

namespace comm::app::service {

using collect::bindInOrder;
using comm::stats::bindGroup;
using comm::stats::bindNode;
using comm::stats::IStatsNode;

QvResult TimedScheduleStats::bind(IStatsNode& node)
{
    return bindInOrder([&] { return bindNode(node, u"cleanup", cleanup); },
                       [&] { return bindNode(node, u"generic", generic); },
                       [&] { return bindNode(node, u"session", session); },
                       [&] { return bindNode(node, u"recording", recording); });
}

QvResult IoScheduleStats::bind(IStatsNode& node)
{
    return bindInOrder([&] { return bindNode(node, u"read", read); },
                       [&] { return bindNode(node, u"push", push); },
                       [&] { return bindNode(node, u"write", write); },
                       [&] { return bindNode(node, u"pull", pull); });
}

QvResult SchedulingStats::bind(IStatsNode& node)
{
    return bindInOrder([&] { return bindNode(node, u"scheduler", scheduler); },
                       [&] { return bindNode(node, u"dispatch", dispatch); },
                       [&] { return bindGroup(node, u"timed", timed); },
                       [&] { return bindGroup(node, u"io", io); });
}

QvResult TransportStats::bind(IStatsNode& node)
{
    return bindInOrder([&] { return bindNode(node, u"fragmentation", fragmentation); },
                       [&] { return bindNode(node, u"channelAdaptor", channelAdaptor); },
                       [&] { return bindNode(node, u"channelMux", channelMux); },
                       [&] { return bindNode(node, u"flowControl", flowControl); },
                       [&] { return bindNode(node, u"framing", framing); },
                       [&] { return bindNode(node, u"keepAlive", keepAlive); },
                       [&] { return bindNode(node, u"shaping", shaping); },
                       [&] { return bindNode(node, u"protoMux", protoMux); });
}

bool TransportStats::isComplete() const
{
    // Every record pointer must be set; SessionStats::bind uses this check to decide whether it
    // must bind its own transport group.
    return fragmentation && channelAdaptor && channelMux && flowControl && framing && keepAlive && shaping &&
           protoMux;
}

QvResult SessionStats::bind(IStatsNode& node)
{
    return bindInOrder(
        [&] { return transport.isComplete() ? QvResult(QvError::eNoError) : bindGroup(node, u"transport", transport); },
        [&] { return bindNode(node, u"scheduler", scheduler); });
}

QvResult ApplicationServicesStats::bind(IStatsNode& root)
{
    return bindInOrder(
        [&] { return bindGroup(root, u"io", io); },
        [&] {
            const QvResult bound = bindGroup(root, u"scheduling", scheduling);
            // The root is remembered only after the first successful scheduling bind, so a later
            // bind on another root leaves it unchanged.
            if (bound.succeeded() && _root == nullptr) _root = &root;
            return bound;
        },
        [&] {
            // A new group is made on every bind, and an allocation failure gives eNoMemory.
            auto spany = collect::makeUniqueNoThrow<comm::stats::IteratingStatsNode>(u"spany");
            if (!spany) return QvResult(QvError::eNoMemory);
            // The raw pointer is taken before the move, since spany is empty afterwards. The
            // root's child list then owns the node, and _spany is set only when addChild
            // succeeded.
            IStatsNode* added = spany.get();
            const QvResult result = root.addChild(std::move(spany));
            if (result.succeeded()) _spany = added;
            return result;
        },
        [&] { return bindGroup(root, u"transport", transport); },
        [&] {
            // Copies pointers, so the session and the top level share the transport records and
            // the session skips its own transport group.
            session.transport = transport;
            return bindGroup(root, u"session", session);
        });
}

bool ApplicationServicesStats::isComplete() const
{
    return io.isComplete() && scheduling.isComplete() && _root != nullptr && _spany != nullptr &&
           transport.isComplete() && session.isComplete();
}

void ApplicationServicesStats::keepTree(std::unique_ptr<IStatsNode> root)
{
    // The retarget happens before the move because assigning _tree destroys the old tree. Only a
    // root inside the old tree is changed.
    if (_tree && _root == _tree.get()) _root = root.get();
    _tree = std::move(root);
}

void ApplicationServicesStats::dropTree()
{
    // Forgets the root and spany and clears io.jinet, while the kept tree stays owned; isComplete
    // then reports false.
    _root = nullptr;
    _spany = nullptr;
    io.jinet = nullptr;
}

} // namespace comm::app::service
