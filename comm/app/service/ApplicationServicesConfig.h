#pragma once
// The configuration records of an endpoint and the tree they are bound into:
//
//   scheduling/{scheduler, thread}
//   io/{network, address, security, crypto}
//   transport/{channelMux, fragmentation, flowControl, framing, shaping, keepAlive, protoMux}
//   session    (the session shares the transport records; when it lacks some,
//               they are made and bound in session/transport)
//
// Binding also makes the endpoint's changes to the defaults: fragments of 4096
// bytes and packets of 266,240, flow control "deprecated", wide frames, and a
// scheduler with maxWait 100 ms that binds its io. The holder's owner sets
// ownerKey (non-zero) before the build; copies share the records.

#include <memory>

#include "comm/config/IConfigNode.h"
#include "comm/io/IoConfigs.h"
#include "comm/io/stack/ShapingConfig.h"
#include "comm/schedule/ThreadConfig.h"
#include "comm/thread/SchedulerConfig.h"
#include "comm/transport/stack/FlowControlConfig.h"
#include "comm/transport/stack/FragmentationConfig.h"
#include "comm/transport/stack/FramingConfig.h"
#include "comm/transport/stack/KeepAliveConfig.h"
#include "comm/transport/stack/TransportMuxConfig.h"

namespace comm::app::service {

struct SchedulingConfigs
{
    std::shared_ptr<schedule::SchedulerConfig> scheduler;
    std::shared_ptr<schedule::ThreadConfig> thread;

    // "scheduler", "thread".
    QvResult bind(config::IConfigNode& node);
    bool isComplete() const { return scheduler && thread; }
};

using IoConfigs = io::IoConfigs;

struct TransportLayerConfigs
{
    std::shared_ptr<transport::stack::FramingConfig> framing;
    std::shared_ptr<io::stack::ShapingConfig> shaping;
    std::shared_ptr<transport::stack::KeepAliveConfig> keepAlive;
    std::shared_ptr<transport::stack::TransportMuxConfig> protoMux;

    bool isComplete() const { return framing && shaping && keepAlive && protoMux; }
};

struct TransportConfigs
{
    std::shared_ptr<transport::stack::FragmentationConfig> fragmentation;
    std::shared_ptr<transport::stack::TransportMuxConfig> channelMux;
    std::shared_ptr<transport::stack::FlowControlConfig> flowControl;
    TransportLayerConfigs layers;

    // "channelMux", "fragmentation", "flowControl" (then fragments of 4096 bytes,
    // packets of 266,240 and flow control "deprecated"), "framing", "shaping",
    // "keepAlive", "protoMux" (then wide frames).
    QvResult bind(config::IConfigNode& node);
    bool isComplete() const { return fragmentation && channelMux && flowControl && layers.isComplete(); }
};

struct SessionConfigs
{
    TransportConfigs transport;

    // Nothing when the transport records are all there, else "transport" with
    // the missing ones made.
    QvResult bind(config::IConfigNode& node);
    bool isComplete() const { return transport.isComplete(); }
};

class ApplicationServicesConfig
{
public:
    SchedulingConfigs scheduling;
    IoConfigs io;
    TransportConfigs transport;
    SessionConfigs session;
    // The shaping record of the session's transport: an endpoint with direction 0
    // a copy of the default direction C.
    std::shared_ptr<io::stack::ShapingConfig> sessionShaping;
    // Set by the owner before the build; a build with 0 is incomplete.
    uint16 ownerKey = 0;
    // Non-zero asks for scheduling of the owner's own.
    int64 dedicatedScheduling = 0;

    // Binds the whole schema below the root (the binding step of buildTree).
    QvResult bind(config::IConfigNode& root);
    bool isComplete() const;
    void keepTree(std::unique_ptr<config::IConfigNode> root);
    void dropTree();

    // The built tree (null before a successful build) and the node it was bound to.
    config::IConfigNode* tree() const { return _tree.get(); }
    config::IConfigNode* boundNode() const { return _boundNode; }
    // Whether the owner gets scheduling of its own: dedicatedScheduling set, a bound
    // thread or internal idling in the scheduler record, or a thread record that
    // names a processor.
    bool wantsDedicatedScheduling() const;

private:
    std::unique_ptr<config::IConfigNode> _tree;
    config::IConfigNode* _root = nullptr;
    config::IConfigNode* _boundNode = nullptr;
};

} // namespace comm::app::service
