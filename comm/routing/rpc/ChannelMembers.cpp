/*
 * Keeps one channel's queues by member id and fans pushes out. A queue's push calls append here,
 * which feeds every other queue. Queues hold a raw pointer to this table, so removeMember,
 * removeAll and the destructor close them. The map is rebuilt with kInitialBuckets and a load
 * factor of 1 on construction and on each removeAll.
 */
#include "comm/routing/rpc/ChannelMembers.h"

#include <vector>

namespace comm::routing::rpc {

ChannelMembers::ChannelMembers(const ChannelKey& key) : _key(key)
{
    _resetMap();
}

ChannelMembers::~ChannelMembers()
{
    removeAll();
}

int32 ChannelMembers::addMember(int32 memberId, std::shared_ptr<ChannelQueue>& out)
{
    if (_members.contains(memberId)) return QvError::eExists;
    auto queue = std::make_shared<ChannelQueue>(memberId, _key, this);
    _members.emplace(memberId, queue);
    out = std::move(queue);
    return QvError::eNoError;
}

void ChannelMembers::removeAll()
{
    MemberMap members;
    // Swapping first leaves the table empty and ready before any queue is closed.
    members.swap(_members);
    _resetMap();
    for (auto& [id, queue] : members) queue->close();
}

int32 ChannelMembers::removeMember(int32 memberId)
{
    auto found = _members.find(memberId);
    // An unknown id answers success, unlike addMember's eExists.
    if (found == _members.end()) return QvError::eNoError;
    const std::shared_ptr<ChannelQueue> queue = std::move(found->second);
    _members.erase(found);
    queue->close();
    return QvError::eNoError;
}

int32 ChannelMembers::append(int32 pusherId, const RpcMessageList& batch)
{
    // A told listener may change the table: walk a copy.
    std::vector<std::shared_ptr<ChannelQueue>> receivers;
    receivers.reserve(_members.size());
    for (const auto& [id, queue] : _members) {
        if (id != pusherId) receivers.push_back(queue);
    }
    int32 first = QvError::eNoError;
    for (const auto& queue : receivers) {
        const int32 code = queue->append(batch);
        // Only the first non-success code is kept; later queues are still served.
        if (first == QvError::eNoError) first = code;
    }
    return first;
}

void ChannelMembers::_resetMap()
{
    _members = MemberMap(kInitialBuckets);
    _members.max_load_factor(1.0F);
}

} // namespace comm::routing::rpc
