#pragma once
// The parts of path lookup and of the collect walk that do not depend on the tree.

#include "comm/collect/CollectItems.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::collect {

class WideTextBuffer;

// Splits a path after removing its leading and trailing "/": head is the text
// before the first "/" left, rest the text after it (empty when there is none).
void splitNodePath(const QvString& path, QvString& head, QvString& rest);

// "<prefix><name>/": the prefix of a child's walk.
QvString childPrefix(const QvString& prefix, const QvString& childName);

// One "<path>::<key> = <value>\n" line per item, the path being the prefix without
// its trailing "/".
void writeItems(const QvString& prefix, const CollectItems& items, WideTextBuffer& out);

} // namespace comm::collect
