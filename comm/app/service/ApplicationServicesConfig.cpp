/*
 * Binds the endpoint's configuration records into a tree one group at a time, then writes fixed
 * endpoint values over some of the bound fields. It also remembers the node the records were bound
 * to. Steps that write fields dereference records that earlier steps bound, so the step order
 * matters. ApplicationServicesConfig::bind remembers the root after the first successful io bind,
 * and keepTree and dropTree adjust that memory. isComplete needs the remembered root as well as a
 * non-zero ownerKey.
 */
#include "comm/app/service/ApplicationServicesConfig.h"

#include "comm/config/ConfigTree.h"
#include "comm/time/TimeScale.h"

namespace comm::app::service {

namespace {

// These endpoint values are written into the bound fragmentation record and replace whatever the
// tree supplied; 0x41000 is 266,240 bytes.
constexpr uint32 kEndpointMaxFragment = 4096;
constexpr uint32 kEndpointMaxPacket = 0x41000;
constexpr int32 kWideFrames = 1;
// In milliseconds; the last bind step converts it to the scheduler's microsecond maxWait.
constexpr int64 kEndpointMaxWaitMs = 100;

} // namespace

using collect::bindInOrder;

QvResult SchedulingConfigs::bind(config::IConfigNode& node)
{
    return bindInOrder([&] { return config::bindNode(node, u"scheduler", scheduler); },
                       [&] { return config::bindNode(node, u"thread", thread); });
}

QvResult TransportConfigs::bind(config::IConfigNode& node)
{
    return bindInOrder(
        [&] { return config::bindNode(node, u"channelMux", channelMux); },
        [&] { return config::bindNode(node, u"fragmentation", fragmentation); },
        [&] { return config::bindNode(node, u"flowControl", flowControl); },
        [&] {
            // This step runs after fragmentation and flowControl have been bound, so the pointers
            // it writes through come from those steps. Moved before them on a first bind, it would
            // dereference empty pointers.
            fragmentation->maxFragment = kEndpointMaxFragment;
            fragmentation->maxPacket = kEndpointMaxPacket;
            flowControl->deprecated = 1;
            return config::bindNode(node, u"framing", layers.framing);
        },
        [&] { return config::bindNode(node, u"shaping", layers.shaping); },
        [&] { return config::bindNode(node, u"keepAlive", layers.keepAlive); },
        [&] { return config::bindNode(node, u"protoMux", layers.protoMux); },
        [&] {
            // This sits in its own final step so that it overwrites the frameType the framing bind
            // loaded; the step itself cannot fail.
            layers.framing->frameType = kWideFrames;
            return QvResult(QvError::eNoError);
        });
}

QvResult SessionConfigs::bind(config::IConfigNode& node)
{
    // Returns at once when the caller already copied in a full set of transport records, as
    // ApplicationServicesConfig::bind does. The session then shares those records, and no
    // session/transport group is bound.
    if (transport.isComplete()) return QvResult(QvError::eNoError);
    return config::bindGroup(node, u"transport", transport);
}

QvResult ApplicationServicesConfig::bind(config::IConfigNode& root)
{
    return bindInOrder(
        [&] { return config::bindGroup(root, u"scheduling", scheduling); },
        [&] {
            const QvResult bound = config::bindGroup(root, u"io", io);
            // The root is remembered only on the first successful io bind. A later bind on another
            // root leaves _root and _boundNode at the first one, and keepTree compares _root
            // against its own tree.
            if (bound.succeeded() && _root == nullptr) _root = _boundNode = &root;
            return bound;
        },
        [&] {
            // A new record is made on each bind and replaces any earlier sessionShaping. An
            // allocation failure yields eNoMemory and keeps the old record.
            auto shaping = collect::makeSharedNoThrow<io::stack::ShapingConfig>();
            if (!shaping) return QvResult(QvError::eNoMemory);
            shaping->role = io::stack::ShapingConfig::kEndpointRole;
            shaping->directions[0] = io::stack::ShapingDirection::defaultC();
            sessionShaping = std::move(shaping);
            return QvResult(QvError::eNoError);
        },
        [&] { return config::bindGroup(root, u"transport", transport); },
        [&] {
            // Copies the shared pointers, not the records, so SessionConfigs::bind finds a full
            // set and skips its own group.
            session.transport = transport;
            return config::bindGroup(root, u"session", session);
        },
        [&] {
            // Runs last, after every record is bound. The boundIo set here is what the factory's
            // assembly checks before it builds the io service.
            scheduling.scheduler->maxWait = time::TimeScale::toMicroseconds(kEndpointMaxWaitMs, time::TimeScale::kMilliseconds);
            scheduling.scheduler->boundIo = 1;
            return QvResult(QvError::eNoError);
        });
}

bool ApplicationServicesConfig::isComplete() const
{
    // A holder bound without an ownerKey stays incomplete, and this makes the factory fall back to
    // building stand-alone trees.
    return scheduling.isComplete() && io.isComplete() && _root != nullptr && ownerKey != 0 &&
           transport.isComplete() && session.isComplete();
}

void ApplicationServicesConfig::keepTree(std::unique_ptr<config::IConfigNode> root)
{
    // A rebuild replaces the tree the remembered nodes point into.
    if (_tree && _root == _tree.get()) _root = _boundNode = root.get();
    // The retarget above must come first, because this move destroys the old tree and the old root
    // pointer would dangle. A root bound outside the old tree is left unchanged.
    _tree = std::move(root);
}

void ApplicationServicesConfig::dropTree()
{
    // Only forgets the nodes; the kept tree stays owned, and isComplete reports false until a
    // later bind remembers a root.
    _root = _boundNode = nullptr;
}

bool ApplicationServicesConfig::wantsDedicatedScheduling() const
{
    // Any one source is enough, and missing scheduler or thread records count as no request. For
    // example, dedicatedScheduling 0, no scheduler record and a thread record naming a processor
    // gives true.
    if (dedicatedScheduling != 0) return true;
    if (scheduling.scheduler && (scheduling.scheduler->boundThread != 0 || scheduling.scheduler->internalIdle != 0)) {
        return true;
    }
    return scheduling.thread && scheduling.thread->namesProcessor();
}

} // namespace comm::app::service
