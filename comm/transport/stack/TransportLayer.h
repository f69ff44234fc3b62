#pragma once
// The base of the transport layers: a stack with its link manager, its
// statistics record and the layer's inbound and outbound steps.
//
// push counts the list in "pushes::", runs the inbound batch step and pushes
// what it produced to the target. pull asks the target (pullTarget, which a
// layer may meter), counts what came in "pulls::" and runs the outbound batch
// step into the caller's list. The batch steps run every non-null packet through
// the single-packet step, counting a failed packet as a drop and answering the
// first failure; the single steps pass the packet on unchanged. Inbound events of
// types 0 to 3 are accepted silently, others logged at level 2.

#include <memory>

#include "comm/stack/AbstractAtomicStack.h"
#include "comm/stack/SimpleLinkMgr.h"

namespace comm::transport::stack {

using comm::stack::PacketList;
using comm::stack::PacketPtr;

template <class Stats, class LinkMgr = comm::stack::SimpleLinkMgr>
class TransportLayer : public comm::stack::AbstractAtomicStack<comm::stack::IStack, LinkMgr>
{
public:
    TransportLayer(const QvChar* name, std::shared_ptr<Stats> stats)
        : comm::stack::AbstractAtomicStack<comm::stack::IStack, LinkMgr>(name), _stats(std::move(stats))
    {
    }

    // 2000, or 2021 without configuration or statistics (see each layer).
    virtual int32 init() = 0;
    // Drops what the layer keeps between calls.
    virtual void reset() {}

    int32 push(PacketList& packets) override
    {
        if (_stats) _stats->pushes.add(static_cast<int64>(_countPackets(packets)));
        PacketList up;
        const int32 code = _pushUp(packets, up);
        if (!up.empty()) this->_links.pushTarget(up);
        return code;
    }

    int32 pull(PacketList& packets) override
    {
        PacketList pulled;
        pullTarget(pulled);
        if (_stats) _stats->pulls.add(static_cast<int64>(_countPackets(pulled)));
        return _pullDown(pulled, packets);
    }

    void handleInbound(const comm::stack::IStackEvent& event) override
    {
        if (event.type() >= comm::stack::kWiredEvent && event.type() <= comm::stack::kErrorEvent) return;
        this->_logSpurious(u"handleInbound: spurious event: %d", event.type());
    }

    const std::shared_ptr<Stats>& stats() const { return _stats; }

protected:
    // The packets the layer sends down in this pull, from the stack above.
    virtual int32 pullTarget(PacketList& packets) { return this->_links.pullTarget(packets); }

    virtual int32 _pushUp(PacketList& packets, PacketList& up)
    {
        return _eachPacket(packets, up, &TransportLayer::_pushUpPacket);
    }
    virtual int32 _pushUpPacket(const PacketPtr& packet, PacketList& up)
    {
        up.push_back(packet);
        return QvError::eNoError;
    }
    virtual int32 _pullDown(PacketList& packets, PacketList& down)
    {
        return _eachPacket(packets, down, &TransportLayer::_pullDownPacket);
    }
    virtual int32 _pullDownPacket(const PacketPtr& packet, PacketList& down)
    {
        down.push_back(packet);
        return QvError::eNoError;
    }

    // Runs every non-null packet through the step; a failed one is a drop.
    int32 _eachPacket(PacketList& packets, PacketList& out,
                      int32 (TransportLayer::*step)(const PacketPtr&, PacketList&))
    {
        int32 first = QvError::eNoError;
        for (const PacketPtr& packet : packets) {
            if (!packet) continue;
            const int32 code = (this->*step)(packet, out);
            if (qvFailed(code)) {
                _countDrop();
                if (first == QvError::eNoError) first = code;
            }
        }
        return first;
    }

    void _countDrop(uint64 count = 1)
    {
        if (_stats) _stats->drops += count;
    }
    static uint64 _countPackets(const PacketList& packets)
    {
        uint64 count = 0;
        for (const PacketPtr& packet : packets) count += packet ? 1 : 0;
        return count;
    }

    std::shared_ptr<Stats> _stats;
};

} // namespace comm::transport::stack
