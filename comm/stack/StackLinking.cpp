/*
 * Wires stacks with a DynamicLink over the upper stack, kept by the lower stack as its target or
 * under a link id, and by the upper stack as its source; unlinking first checks that both ends
 * hold the same link. Insert and remove reuse the lower stack's former target, and the outbound
 * helpers deliver events to an identity's owner while it lives.
 */
#include "comm/stack/StackLinking.h"

#include <new>

#include "comm/stack/DynamicLink.h"

namespace comm::stack {

namespace {

int32 makeLink(const StackPtr& upper, std::shared_ptr<ILink>& out)
{
    try {
        // Only bad_alloc becomes 2004; other exceptions from the constructor propagate.
        out = std::make_shared<DynamicLink>(upper);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 unlinkThrough(const std::shared_ptr<ILink>& held, const StackPtr& upper)
{
    const std::shared_ptr<ILink> source = upper->getSource();
    // A link held by the lower stack that is not the upper stack's source belongs to another pair
    // and is left alone.
    if (!held || held != source) return QvError::eNotFound;
    held->reset();
    upper->setSource({});
    return QvError::eNoError;
}

} // namespace

int32 linkStacks(const StackPtr& upper, const StackPtr& lower)
{
    if (!upper || !lower) return QvError::eNullPointer;
    std::shared_ptr<ILink> link;
    const int32 made = makeLink(upper, link);
    if (qvFailed(made)) return made;
    // No end changes before the link exists, so 2004 leaves both stacks as they were.
    lower->setTarget(link);
    upper->setSource(link);
    return QvError::eNoError;
}

int32 linkStacks(const StackPtr& upper, const StackPtr& lower, int64 linkId)
{
    if (!upper || !lower) return QvError::eNullPointer;
    std::shared_ptr<ILink> link;
    const int32 made = makeLink(upper, link);
    if (qvFailed(made)) return made;
    lower->link(linkId, link);
    upper->setSource(link);
    return QvError::eNoError;
}

int32 unlinkStacks(const StackPtr& upper, const StackPtr& lower)
{
    if (!upper || !lower) return QvError::eNullPointer;
    const int32 code = unlinkThrough(lower->getTarget(), upper);
    if (code == QvError::eNoError) lower->setTarget(nullptr);
    return code;
}

int32 unlinkStacks(const StackPtr& upper, const StackPtr& lower, int64 linkId)
{
    if (!upper || !lower) return QvError::eNullPointer;
    const int32 code = unlinkThrough(lower->getLink(linkId), upper);
    if (code == QvError::eNoError) lower->link(linkId, nullptr);
    return code;
}

int32 insertStack(const StackPtr& middle, const StackPtr& lower)
{
    if (!middle || !lower) return QvError::eNullPointer;
    // Taken before linkStacks replaces it, then handed to middle, so data flows from lower to
    // middle to the former upper stack.
    std::shared_ptr<ILink> above = lower->getTarget();
    const int32 linked = linkStacks(middle, lower);
    if (qvFailed(linked)) return linked;
    middle->setTarget(std::move(above));
    return QvError::eNoError;
}

int32 removeStack(const StackPtr& middle, const StackPtr& lower)
{
    if (!middle || !lower) return QvError::eNullPointer;
    std::shared_ptr<ILink> above = middle->getTarget();
    // Cleared first and put back if unlinking fails, leaving the chain as it was.
    middle->setTarget(nullptr);
    const int32 unlinked = unlinkStacks(middle, lower);
    if (qvFailed(unlinked)) {
        middle->setTarget(std::move(above));
        return unlinked;
    }
    lower->setTarget(std::move(above));
    return QvError::eNoError;
}

bool forwardOutbound(const StackId& id, const IStackEvent& event)
{
    const StackPtr owner = id.owner.lock();
    if (!owner) return false;
    owner->handleOutbound(event);
    return true;
}

bool notifyOutbound(const StackId& id)
{
    return forwardOutbound(id, NotifyEvent(id));
}

} // namespace comm::stack
