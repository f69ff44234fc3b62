#pragma once
// A composite stack: a chain of inner stacks that the outside sees as one.
// Data moves through its bottom (push and pull go there, as do the source
// calls); what hangs above it hangs on its top (the target and link calls go
// there). Its identity is passed to every inner stack with the block as owner,
// so that events raised inside come to the block first.

#include <memory>
#include <vector>

#include "comm/stack/AbstractStack.h"

namespace comm::transport::stack {

class Block : public comm::stack::AbstractStack<comm::stack::IStack>
{
public:
    explicit Block(const QvChar* name) : AbstractStack(name) {}

    // Creates and links the inner stacks: ePreconditionFailed (2021) when built
    // already, eVerifyFailed (2022) when a mandatory layer is disabled.
    virtual int32 build() = 0;
    // Clears the inner identities and drops the inner stacks.
    virtual int32 close() = 0;
    virtual comm::stack::StackPtr getTop() const = 0;
    virtual comm::stack::StackPtr getBottom() const = 0;

    // 2002 without a bottom stack.
    int32 push(comm::stack::PacketList& packets) override;
    int32 pull(comm::stack::PacketList& packets) override;
    std::shared_ptr<comm::stack::ILink> getLink(int64 id) const override;
    std::shared_ptr<comm::stack::ILink> getTarget() const override;
    void link(int64 id, std::shared_ptr<comm::stack::ILink> link) override;
    void setTarget(std::shared_ptr<comm::stack::ILink> link) override;
    std::shared_ptr<comm::stack::ILink> getSource() const override;
    void setSource(std::weak_ptr<comm::stack::ILink> link) override;
    void copyStackId(const comm::stack::StackId& id) override;

protected:
    // Gives the inner stacks the identity with this block as owner (an empty
    // identity as it is).
    virtual void propagateStackId(const comm::stack::StackId& id);
    void clearStackIds() { propagateStackId({}); }
    // The inner stacks that share the block's path.
    virtual std::vector<comm::stack::StackPtr> _innerStacks() const = 0;
    static bool isEmpty(const comm::stack::StackId& id)
    {
        return id.owner.expired() && id.path.empty() && id.session == 0 && id.index == 0;
    }
};

} // namespace comm::transport::stack
