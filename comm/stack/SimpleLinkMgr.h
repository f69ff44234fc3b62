#pragma once
// The link manager of a stack with one stack above it: one target under one link
// id, and the source.

#include "comm/stack/ILinkMgr.h"

namespace comm::stack {

class SimpleLinkMgr final : public ILinkMgr
{
public:
    // The target only when one exists and the stored id is the one asked for.
    std::shared_ptr<ILink> getLink(int64 id) const override;
    std::shared_ptr<ILink> getTarget() const override { return _target; }
    // Stores id and target together.
    void link(int64 id, std::shared_ptr<ILink> link) override;
    // Replaces the target and keeps the id.
    void setTarget(std::shared_ptr<ILink> link) override { _target = std::move(link); }
    int32 pushLink(int64 id, PacketList& packets) override;
    int32 pushTarget(PacketList& packets) override;
    int32 pullLink(int64 id, PacketList& packets) override;
    int32 pullTarget(PacketList& packets) override;
    std::shared_ptr<ILink> getSource() const override { return _source.lock(); }
    void setSource(std::weak_ptr<ILink> link) override { _source = std::move(link); }

private:
    int64 _id = 0;
    std::shared_ptr<ILink> _target;
    std::weak_ptr<ILink> _source;
};

// 2008 without a link; a link's answer of 2000 or below becomes 2000.
int32 pushThrough(const std::shared_ptr<ILink>& link, PacketList& packets);
int32 pullThrough(const std::shared_ptr<ILink>& link, PacketList& packets);

} // namespace comm::stack
