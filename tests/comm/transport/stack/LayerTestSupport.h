/*
 * Wraps one stack layer for tests. The constructor creates a recording owner and a recording top
 * stack, creates the layer from the given arguments, gives the layer an id naming the owner, and
 * links the top above it. Tests then push into and pull from the layer directly, and read back
 * what reached the top and which events the owner recorded.
 */
#pragma once
// One layer under test between a recording top stack and a recording owner.

#include <memory>

#include "comm/stack/AbstractStack.h"
#include "comm/stack/StackLinking.h"
#include "tests/support/comm/RecordingStack.h"

namespace layer_test_support {

template <class Layer>
struct LayerUnderTest
{
    template <class... Args>
    explicit LayerUnderTest(Args&&... args)
    {
        comm::stack::createStack(owner, u"Owner");
        comm::stack::createStack(top, u"Top");
        // The arguments are forwarded to the layer's creation, and its status is kept in
        // initResult for tests to assert on.
        initResult = comm::stack::createStack(layer, std::forward<Args>(args)...);
        comm::stack::StackId id;
        // With the owner in the id, the events the layer sends outward are recorded in
        // owner->outbound, which errors() and notifications() read.
        id.owner = owner;
        layer->copyStackId(id);
        comm::stack::linkStacks(top, layer);
    }

    // Pushes the packets into the layer.
    void push(comm::stack::PacketList packets) { layer->push(packets); }
    // One pull of the layer.
    comm::stack::PacketList pull()
    {
        comm::stack::PacketList packets;
        layer->pull(packets);
        return packets;
    }
    // Packets the top received, in order, across pushes.
    comm::stack::PacketList delivered() const
    {
        comm::stack::PacketList all;
        for (const auto& batch : top->pushes) all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }
    // Collects the statuses of error events only, in the order the owner recorded them.
    std::vector<int32> errors() const
    {
        std::vector<int32> statuses;
        for (const auto& event : owner->outbound) {
            if (event.type == comm::stack::kErrorEvent) statuses.push_back(event.status);
        }
        return statuses;
    }
    std::size_t notifications() const
    {
        std::size_t count = 0;
        for (const auto& event : owner->outbound) count += event.type == comm::stack::kNotifyEvent ? 1 : 0;
        return count;
    }

    std::shared_ptr<qvtest::RecordingStack> owner;
    std::shared_ptr<qvtest::RecordingStack> top;
    std::shared_ptr<Layer> layer;
    int32 initResult = 0;
};

} // namespace layer_test_support
