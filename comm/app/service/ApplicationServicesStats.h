#pragma once
// The statistics records of an endpoint and the tree they are bound into:
//
//   io/{tcp, udp, ipc}/{listening, device}, io/classifier/ssl (the record of
//   io/crypto), io/jinet, io/crypto, io/http
//   scheduling/{scheduler, dispatch}, scheduling/timed/{cleanup, generic, session,
//   recording}, scheduling/io/{read, push, write, pull}
//   spany      (a group whose attached children are walked in iterate mode 3;
//               the per-device records live under io/tcp/device and io/udp/device)
//   transport/{fragmentation, channelAdaptor, channelMux, flowControl, framing,
//   keepAlive, shaping, protoMux}
//   session/scheduler (and session/transport when the session lacks records)
//
// Each component updates its record through its own pointer; copies of the
// holder share the records.

#include <memory>

#include "comm/io/schedule/PullScheduleStats.h"
#include "comm/io/stack/ShapingStackStats.h"
#include "comm/io/stats/IoStats.h"
#include "comm/schedule/queues/DispatchStats.h"
#include "comm/schedule/task/ScheduleStats.h"
#include "comm/stats/IStatsNode.h"
#include "comm/thread/SchedulerStats.h"
#include "comm/transport/stack/LayerStats.h"

namespace comm::app::service {

using DeviceClassStats = io::stats::DeviceClassStats;
using IoStats = io::stats::IoStats;

struct TimedScheduleStats
{
    using Record = schedule::task::ScheduleStats;
    std::shared_ptr<Record> cleanup;
    std::shared_ptr<Record> generic;
    std::shared_ptr<Record> session;
    std::shared_ptr<Record> recording;

    QvResult bind(comm::stats::IStatsNode& node);
    bool isComplete() const { return cleanup && generic && session && recording; }
};

struct IoScheduleStats
{
    using Record = schedule::task::ScheduleStats;
    std::shared_ptr<Record> read;
    std::shared_ptr<Record> push;
    std::shared_ptr<Record> write;
    std::shared_ptr<io::schedule::PullScheduleStats> pull;

    QvResult bind(comm::stats::IStatsNode& node);
    bool isComplete() const { return read && push && write && pull; }
};

struct SchedulingStats
{
    std::shared_ptr<schedule::SchedulerStats> scheduler;
    std::shared_ptr<schedule::queues::DispatchStats> dispatch;
    TimedScheduleStats timed;
    IoScheduleStats io;

    QvResult bind(comm::stats::IStatsNode& node);
    bool isComplete() const { return scheduler && dispatch && timed.isComplete() && io.isComplete(); }
};

struct TransportStats
{
    std::shared_ptr<transport::stack::FragmentationStats> fragmentation;
    std::shared_ptr<transport::stack::ProtocolAdaptorStats> channelAdaptor;
    std::shared_ptr<transport::stack::TransportMuxStats> channelMux;
    std::shared_ptr<transport::stack::FlowControlStats> flowControl;
    std::shared_ptr<transport::stack::FramingStats> framing;
    std::shared_ptr<transport::stack::KeepAliveStats> keepAlive;
    std::shared_ptr<io::stack::ShapingStackStats> shaping;
    std::shared_ptr<transport::stack::TransportMuxStats> protoMux;

    QvResult bind(comm::stats::IStatsNode& node);
    bool isComplete() const;
};

struct SessionStats
{
    TransportStats transport;
    std::shared_ptr<schedule::task::ScheduleStats> scheduler;

    // "transport" only when records are missing, then "scheduler".
    QvResult bind(comm::stats::IStatsNode& node);
    bool isComplete() const { return transport.isComplete() && scheduler; }
};

class ApplicationServicesStats
{
public:
    IoStats io;
    SchedulingStats scheduling;
    TransportStats transport;
    SessionStats session;

    QvResult bind(comm::stats::IStatsNode& root);
    bool isComplete() const;
    void keepTree(std::unique_ptr<comm::stats::IStatsNode> root);
    void dropTree();

    comm::stats::IStatsNode* tree() const { return _tree.get(); }
    // The "spany" group; its children are walked in iterate mode 3.
    comm::stats::IStatsNode* spany() const { return _spany; }

private:
    std::unique_ptr<comm::stats::IStatsNode> _tree;
    comm::stats::IStatsNode* _root = nullptr;
    comm::stats::IStatsNode* _spany = nullptr;
};

} // namespace comm::app::service
