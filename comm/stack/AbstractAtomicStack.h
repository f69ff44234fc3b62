#pragma once
// A stack with its own link manager (one target by default; the multiplexers
// use theirs): the six link operations forward to it.

#include "comm/stack/AbstractStack.h"
#include "comm/stack/SimpleLinkMgr.h"

namespace comm::stack {

template <class Interface = IStack, class LinkMgr = SimpleLinkMgr>
class AbstractAtomicStack : public AbstractStack<Interface>
{
public:
    using AbstractStack<Interface>::AbstractStack;

    std::shared_ptr<ILink> getLink(int64 id) const override { return _links.getLink(id); }
    std::shared_ptr<ILink> getTarget() const override { return _links.getTarget(); }
    void link(int64 id, std::shared_ptr<ILink> link) override { _links.link(id, std::move(link)); }
    void setTarget(std::shared_ptr<ILink> link) override { _links.setTarget(std::move(link)); }
    std::shared_ptr<ILink> getSource() const override { return _links.getSource(); }
    void setSource(std::weak_ptr<ILink> link) override { _links.setSource(std::move(link)); }

protected:
    int32 _pushTarget(PacketList& packets) { return _links.pushTarget(packets); }
    int32 _pullTarget(PacketList& packets) { return _links.pullTarget(packets); }

    LinkMgr _links;
};

} // namespace comm::stack
