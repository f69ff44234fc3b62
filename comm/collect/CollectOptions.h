#pragma once
// What a collect walk writes: how deep it goes, which children it enters and how
// much, and in which form, statistics records list.

#include <set>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::collect {

// The names of the first three options, as they appear in requests for a dump.
inline constexpr const QvChar* kDepthOptionName = u"depth";
inline constexpr const QvChar* kIterateOptionName = u"iterate";
inline constexpr const QvChar* kDetailOptionName = u"detail";

// Which children a walk enters.
enum IterateMode : int32
{
    kOrderedOnly = 0,
    kAttachedOnly = 1,
    kOrderedAndAttached = 2,
    // Ordered children, and attached children only of nodes whose iterate() is true.
    kOrderedAndIterating = 3,
};

struct CollectOptions
{
    // Levels of children below the node; -1 unlimited, 0 the node's own items only.
    int32 depth = -1;
    int32 iterate = kOrderedAndIterating;
    // Statistics listing: 0 least, 1 normal, 2 all.
    int32 detail = 1;
    // Nested statistics names: 0 bracketed, 1 compact, 2 histogram bins as counts.
    int32 style = 0;
    // Statistics values are divided by it before they are written; 0 counts as 1.
    int32 divisor = 1;
    // Carried along for the callers that name what they want; no walk filters by it.
    std::set<QvString> names;
};

} // namespace comm::collect
