/*
 * Routes a stack's pushes and pulls through its one upper link. Calls by id reach the target only
 * when the id matches the one stored with it, and the free helpers forward to whatever link they
 * are given.
 */
#include "comm/stack/SimpleLinkMgr.h"

namespace comm::stack {

int32 pushThrough(const std::shared_ptr<ILink>& link, PacketList& packets)
{
    if (!link) return QvError::eNotFound;
    const int32 code = link->push(packets);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 pullThrough(const std::shared_ptr<ILink>& link, PacketList& packets)
{
    if (!link) return QvError::eNotFound;
    const int32 code = link->pull(packets);
    return qvFailed(code) ? code : QvError::eNoError;
}

std::shared_ptr<ILink> SimpleLinkMgr::getLink(int64 id) const
{
    // A mismatched id or a missing target yields null, which the helpers then report as 2008.
    return _target && _id == id ? _target : nullptr;
}

void SimpleLinkMgr::link(int64 id, std::shared_ptr<ILink> link)
{
    _id = id;
    _target = std::move(link);
}

int32 SimpleLinkMgr::pushLink(int64 id, PacketList& packets)
{
    return pushThrough(getLink(id), packets);
}

int32 SimpleLinkMgr::pushTarget(PacketList& packets)
{
    return pushThrough(_target, packets);
}

int32 SimpleLinkMgr::pullLink(int64 id, PacketList& packets)
{
    return pullThrough(getLink(id), packets);
}

int32 SimpleLinkMgr::pullTarget(PacketList& packets)
{
    return pullThrough(_target, packets);
}

} // namespace comm::stack
