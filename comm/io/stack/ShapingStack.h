#pragma once
// The shaping layer at the bottom of a transport stack. Unshaped it passes the
// packets through and counts them. Shaped (the process-wide switch on and the
// mode "upstream" or "bi-directional") it paces the outbound byte stream to the
// budget the allocator grants for each 200-ms tick; "bi-directional" peers also
// carry the allocator's values to each other in chunk headers.
//
// The layer runs on its stack's thread; the allocator calls its slots there.
#include <memory>

#include "comm/io/stack/IShapingPolicy.h"
#include "comm/io/stack/Shaper.h"
#include "comm/io/stack/ShapingConfig.h"
#include "comm/io/stack/ShapingStackStats.h"
#include "comm/io/stack/ShapingUnframer.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/transport/stack/TransportLayer.h"

namespace comm::io::stack {

class ShapingStack final : public transport::stack::TransportLayer<ShapingStackStats>, public IShapingAllocatee
{
public:
    using Stats = ShapingStackStats;
    static constexpr int32 kTickMilliseconds = 200;
    enum Mode : int32
    {
        kAbsentMode = 0,
        kPassiveMode = 1,
        kUpstreamMode = 2,
        kBidirectionalMode = 3,
    };

    ShapingStack(std::shared_ptr<ShapingConfig> config, std::shared_ptr<Stats> stats);
    // Cancels the timers and closes the allocator channel.
    ~ShapingStack() override;

    // Logs the settings; 2002 without an allocator, 2005 for a role other than
    // "ep" or "server" or a role without a rule, the allocator's failure to open
    // the channel; else 2000, shaped only when the process-wide switch is on.
    int32 init() override;
    int32 push(comm::stack::PacketList& packets) override;
    int32 pull(comm::stack::PacketList& packets) override;

    // One tick: reports the status, refills the tokens and takes what the stack
    // above releases. The tick timer (every 200 ms while there is work) then
    // asks for the next pull when something can be sent, and stops once there
    // is nothing to send and the allocator agrees.
    void tick();
    bool ticking() const { return _tickTimer != nullptr; }
    bool shaped() const { return _shaper != nullptr; }
    const Shaper* shaper() const { return _shaper.get(); }

    // "outbound" (kind 0) and, in mode "bi-directional", "inbound" (kind 1),
    // whose budget the peer's value 2 carries.
    std::vector<ShapingRegistration> identity() const override;
    void reportDemand(uint16 value) override;
    void grantBudget(uint16 value) override;
    void storeInShaper(uint16 value) override;
    void setPeerValue1(uint16 value) override { _setPeerValue(0, value); }
    void setPeerValue2(uint16 value) override { _setPeerValue(1, value); }
    void setPeerValue3(uint16 value) override { _setPeerValue(2, value); }
    // Names the layer "ShapingStack[index]" in its log lines.
    void setIndex(uint32 index) override;

    // The last values the peer sent, by slot (demand report, store in shaper).
    uint16 peerDemand() const { return _peerDemand; }
    uint16 storedValue() const { return _storedValue; }

private:
    int32 _unshapedPush(comm::stack::PacketList& packets);
    int32 _shapedPush(comm::stack::PacketList& packets);
    int32 _unshapedPull(comm::stack::PacketList& packets);
    int32 _shapedPull(comm::stack::PacketList& packets);
    int32 _pullTokens();
    void _cutChunks(comm::stack::PacketList& out);
    void _setPeerValue(int index, uint16 value);
    int32 _adjustDemand();
    void _applyDueDemand();
    void _onTickTimer();
    void _startTickTimer();
    void _reportStats();
    void _stopTimer(std::shared_ptr<comm::schedule::task::ITimedTask>& timer);
    int32 _startTimer(int64 dueMs, int64 periodMs, void (ShapingStack::*step)(),
                      std::shared_ptr<comm::schedule::task::ITimedTask>& out);

    std::shared_ptr<ShapingConfig> _config;
    std::shared_ptr<IShapingChannel> _channel;
    std::unique_ptr<Shaper> _shaper;
    std::unique_ptr<ShapingUnframer> _unframer;
    bool _ticked = false;
    std::shared_ptr<comm::schedule::task::ITimedTask> _tickTimer;
    std::shared_ptr<comm::schedule::task::ITimedTask> _statsTimer;
    std::shared_ptr<comm::schedule::task::ITimedTask> _demandTask;
    // The rule of the layer's role and the demand the allocator last heard
    // (the bytes waiting in the shaper).
    ShapingDirection _rule;
    uint64 _demand = 0;
    // The counters at the last statistics report.
    uint64 _reportedRead = 0;
    uint64 _reportedWritten = 0;
    uint64 _reportedConnects = 0;
    uint16 _peerDemand = 0;
    uint16 _storedValue = 0;
};

} // namespace comm::io::stack
