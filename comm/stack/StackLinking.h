#pragma once
// Linking stacks into chains, and sending events towards the root.
//
// linkStacks makes a DynamicLink over the upper stack that the lower stack keeps
// as its target (or under a link id) and the upper stack as its source. Helpers
// answer 2002 for a missing stack and 2004 when the link cannot be made.

#include "comm/stack/IStack.h"

namespace comm::stack {

int32 linkStacks(const StackPtr& upper, const StackPtr& lower);
int32 linkStacks(const StackPtr& upper, const StackPtr& lower, int64 linkId);
// Acts only when the lower stack's target (or its link under the id) is the
// upper stack's source: resets that link and clears both ends (2000); else
// changes nothing and answers 2008.
int32 unlinkStacks(const StackPtr& upper, const StackPtr& lower);
int32 unlinkStacks(const StackPtr& upper, const StackPtr& lower, int64 linkId);
// Puts the middle stack between the lower stack and the stack above it.
int32 insertStack(const StackPtr& middle, const StackPtr& lower);
// The reverse: the lower stack gets the middle stack's former target back.
int32 removeStack(const StackPtr& middle, const StackPtr& lower);

// handleOutbound of the identity's owner with the event; whether an owner existed.
bool forwardOutbound(const StackId& id, const IStackEvent& event);
// A NotifyEvent carrying the identity, forwarded to its owner.
bool notifyOutbound(const StackId& id);

} // namespace comm::stack
