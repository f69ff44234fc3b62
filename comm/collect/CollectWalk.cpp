/*
 * Splits lookup paths at "/", builds child-walk prefixes ending in "/" and writes a record's items
 * as dump lines, stripping that "/" again.
 */
#include "comm/collect/CollectWalk.h"

#include "comm/collect/WideTextBuffer.h"

namespace comm::collect {

namespace {

constexpr QvChar kSeparator = u'/';

} // namespace

void splitNodePath(const QvString& path, QvString& head, QvString& rest)
{
    const QvChar* text = path.getText();
    int32 start = 0;
    int32 end = static_cast<int32>(path.getLength());
    while (start < end && text[start] == kSeparator) ++start;
    while (end > start && text[end - 1] == kSeparator) --end;
    // For "//a/b/": start stops at "a", end before the last "/", split at the next "/", so head is
    // "a" and rest "b".
    int32 split = start;
    while (split < end && text[split] != kSeparator) ++split;
    head = path.substr(start, split - start);
    // "a//b" leaves rest "/b"; the next split strips it.
    rest = split < end ? path.substr(split + 1, end - split - 1) : QvString();
}

QvString childPrefix(const QvString& prefix, const QvString& childName)
{
    QvString result;
    result.format(u"%s%s%s", prefix.getText(), childName.getText(), u"/");
    return result;
}

void writeItems(const QvString& prefix, const CollectItems& items, WideTextBuffer& out)
{
    // A record without items writes nothing, not even its path.
    if (items.empty()) return;
    int32 end = static_cast<int32>(prefix.getLength());
    while (end > 0 && prefix.charAt(end - 1) == kSeparator) --end;
    const QvString path = prefix.substr(0, end);
    for (const auto& [key, value] : items) {
        out.appendFormat(u"%s::%s = %s\n", path.getText(), key.getText(), value.getText());
    }
}

} // namespace comm::collect
