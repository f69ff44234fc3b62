#pragma once
// The link manager of a multiplexer: many links by 64-bit id (the target is id
// 0), each with the round in which it was last pulled. With the once-per-round
// flag (set for both multiplexers) a link is pulled at most once per round.

#include <unordered_map>

#include "comm/stack/ILinkMgr.h"

namespace comm::transport::stack {

class MuxLinkMgr final : public comm::stack::ILinkMgr
{
public:
    explicit MuxLinkMgr(bool oncePerRound = true);

    std::shared_ptr<comm::stack::ILink> getLink(int64 id) const override;
    std::shared_ptr<comm::stack::ILink> getTarget() const override { return getLink(0); }
    // Stores the link (replacing); an empty link removes the entry.
    void link(int64 id, std::shared_ptr<comm::stack::ILink> link) override;
    void setTarget(std::shared_ptr<comm::stack::ILink> link) override { this->link(0, std::move(link)); }
    // 2008 for an unknown id.
    int32 pushLink(int64 id, comm::stack::PacketList& packets) override;
    int32 pushTarget(comm::stack::PacketList& packets) override { return pushLink(0, packets); }
    // 2008 for an unknown id; 2000 without pulling a link already pulled in this
    // round; else pulls and marks the link with the round.
    int32 pullLink(int64 id, comm::stack::PacketList& packets) override;
    int32 pullTarget(comm::stack::PacketList& packets) override { return pullLink(0, packets); }
    std::shared_ptr<comm::stack::ILink> getSource() const override { return _source.lock(); }
    void setSource(std::weak_ptr<comm::stack::ILink> link) override { _source = std::move(link); }

    bool isOncePerRound() const { return _oncePerRound; }
    uint64 round() const { return _round; }
    // A new round (when once-per-round).
    void nextRound();
    // Drops every link.
    void clear() { _links.clear(); }

private:
    static constexpr uint64 kNeverPulled = ~uint64{0};

    struct Entry
    {
        std::shared_ptr<comm::stack::ILink> link;
        uint64 roundMark = kNeverPulled;
    };

    std::unordered_map<int64, Entry> _links;
    std::weak_ptr<comm::stack::ILink> _source;
    bool _oncePerRound;
    uint64 _round = 0;
};

} // namespace comm::transport::stack
