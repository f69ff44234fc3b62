#pragma once
// The member table of one channel: each member's own queue, by member id. A
// push of one member is appended to the queues of all the others.

#include <memory>
#include <unordered_map>

#include "comm/routing/rpc/ChannelQueue.h"

namespace comm::routing::rpc {

class ChannelMembers
{
public:
    using MemberMap = std::unordered_map<int32, std::shared_ptr<ChannelQueue>>;

    explicit ChannelMembers(const ChannelKey& key);
    // Closes every queue, so that none keeps a pointer to this table.
    ~ChannelMembers();
    ChannelMembers(const ChannelMembers&) = delete;
    ChannelMembers& operator=(const ChannelMembers&) = delete;

    const ChannelKey& key() const { return _key; }
    const MemberMap& members() const { return _members; }
    // A new queue for the member, owned by this table; eExists (2009) when the
    // member has one.
    int32 addMember(int32 memberId, std::shared_ptr<ChannelQueue>& out);
    // Every queue is closed and forgotten.
    void removeAll();
    // The member's queue is closed and forgotten; eNoError also when absent.
    int32 removeMember(int32 memberId);
    // Appends the batch to every member's queue but the pusher's; every member
    // is served, and the first failure is answered.
    int32 append(int32 pusherId, const RpcMessageList& batch);

private:
    void _resetMap();

    ChannelKey _key;
    MemberMap _members;
};

} // namespace comm::routing::rpc
