/*
 * Routes a multiplexer's pushes and pulls to links held in a hash map by id, optionally pulling
 * each link at most once per round.
 */
#include "comm/transport/stack/MuxLinkMgr.h"

#include "comm/stack/SimpleLinkMgr.h"

namespace comm::transport::stack {

namespace {

constexpr std::size_t kInitialBuckets = 8;

} // namespace

MuxLinkMgr::MuxLinkMgr(bool oncePerRound) : _oncePerRound(oncePerRound)
{
    _links.max_load_factor(1.0f);
    _links.reserve(kInitialBuckets);
}

std::shared_ptr<comm::stack::ILink> MuxLinkMgr::getLink(int64 id) const
{
    const auto found = _links.find(id);
    return found != _links.end() ? found->second.link : nullptr;
}

void MuxLinkMgr::link(int64 id, std::shared_ptr<comm::stack::ILink> link)
{
    if (!link) {
        _links.erase(id);
        return;
    }
    // Replacing a link keeps the entry's round mark, while a new entry starts as never pulled.
    _links[id].link = std::move(link);
}

int32 MuxLinkMgr::pushLink(int64 id, comm::stack::PacketList& packets)
{
    return comm::stack::pushThrough(getLink(id), packets);
}

int32 MuxLinkMgr::pullLink(int64 id, comm::stack::PacketList& packets)
{
    const auto found = _links.find(id);
    if (found == _links.end()) return QvError::eNotFound;
    if (_oncePerRound && found->second.roundMark == _round) return QvError::eNoError;
    // Held for the call: the pull may relink or unlink this id.
    const std::shared_ptr<comm::stack::ILink> link = found->second.link;
    // The entry is marked before the pull because the pull may erase it, which would invalidate
    // found.
    found->second.roundMark = _round;
    return comm::stack::pullThrough(link, packets);
}

void MuxLinkMgr::nextRound()
{
    // Without once-per-round the round stays 0, and pullLink never compares against it.
    if (_oncePerRound) ++_round;
}

} // namespace comm::transport::stack
