#pragma once
// Where a stack keeps the links to the stacks above it (its targets, by 64-bit
// link id) and the link through which the stack below reaches it (its source).

#include <memory>

#include "comm/stack/ILink.h"

namespace comm::stack {

class ILinkMgr
{
public:
    virtual ~ILinkMgr() = default;
    virtual std::shared_ptr<ILink> getLink(int64 id) const = 0;
    virtual std::shared_ptr<ILink> getTarget() const = 0;
    // Stores the link under the id (an empty link removes it).
    virtual void link(int64 id, std::shared_ptr<ILink> link) = 0;
    virtual void setTarget(std::shared_ptr<ILink> link) = 0;
    // 2008 without a link under the id (or without a target); else the link's
    // answer, a success given as 2000.
    virtual int32 pushLink(int64 id, PacketList& packets) = 0;
    virtual int32 pushTarget(PacketList& packets) = 0;
    virtual int32 pullLink(int64 id, PacketList& packets) = 0;
    virtual int32 pullTarget(PacketList& packets) = 0;
    virtual std::shared_ptr<ILink> getSource() const = 0;
    virtual void setSource(std::weak_ptr<ILink> link) = 0;
};

} // namespace comm::stack
