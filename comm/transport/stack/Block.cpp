/*
 * Forwards a composite's stack calls to its inner stacks. Data and source calls go to the bottom,
 * while link and target calls go to the top. When that end is missing, each call does nothing or
 * answers null or eNullPointer. Copying an identity stores it and then passes it on to the inner
 * stacks.
 */
#include "comm/transport/stack/Block.h"

namespace comm::transport::stack {

namespace cs = comm::stack;

int32 Block::push(cs::PacketList& packets)
{
    const cs::StackPtr bottom = getBottom();
    return bottom ? bottom->push(packets) : QvError::eNullPointer;
}

int32 Block::pull(cs::PacketList& packets)
{
    const cs::StackPtr bottom = getBottom();
    return bottom ? bottom->pull(packets) : QvError::eNullPointer;
}

std::shared_ptr<cs::ILink> Block::getLink(int64 id) const
{
    const cs::StackPtr top = getTop();
    return top ? top->getLink(id) : nullptr;
}

std::shared_ptr<cs::ILink> Block::getTarget() const
{
    const cs::StackPtr top = getTop();
    return top ? top->getTarget() : nullptr;
}

void Block::link(int64 id, std::shared_ptr<cs::ILink> link)
{
    if (const cs::StackPtr top = getTop()) top->link(id, std::move(link));
}

void Block::setTarget(std::shared_ptr<cs::ILink> link)
{
    if (const cs::StackPtr top = getTop()) top->setTarget(std::move(link));
}

std::shared_ptr<cs::ILink> Block::getSource() const
{
    const cs::StackPtr bottom = getBottom();
    return bottom ? bottom->getSource() : nullptr;
}

void Block::setSource(std::weak_ptr<cs::ILink> link)
{
    if (const cs::StackPtr bottom = getBottom()) bottom->setSource(std::move(link));
}

void Block::copyStackId(const cs::StackId& id)
{
    // The block's own identity is stored before the inner ones are derived from it.
    AbstractStack::copyStackId(id);
    propagateStackId(id);
}

void Block::propagateStackId(const cs::StackId& id)
{
    // Each inner stack gets the identity derived with the block as owner, so its events reach the
    // block first; an empty one stays empty, which lets clearStackIds clear them.
    const cs::StackId inner = isEmpty(id) ? cs::StackId{} : id.derived(_self);
    for (const cs::StackPtr& stack : _innerStacks()) stack->copyStackId(inner);
}

} // namespace comm::transport::stack
