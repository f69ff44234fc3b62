#pragma once
// The items a record lists for a dump: (key, value text) pairs in the record's own
// order, and the functions that append one item of each value type.

#include <utility>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::collect {

using CollectItem = std::pair<QvString, QvString>;
using CollectItems = std::vector<CollectItem>;

// Numbers in decimal (flags held as int32 or uint8 come out 0 or 1); texts unchanged.
void addValue(CollectItems& items, const QvString& key, int32 value);
void addValue(CollectItems& items, const QvString& key, uint32 value);
void addValue(CollectItems& items, const QvString& key, int64 value);
void addValue(CollectItems& items, const QvString& key, uint64 value);
void addValue(CollectItems& items, const QvString& key, uint8 value);
void addValue(CollectItems& items, const QvString& key, const QvString& value);
void addValue(CollectItems& items, const QvString& key, const QvChar* value);

// The entries joined with the separator ("-1" for {-1}, "a, b" for {a, b}).
QvString joinedText(const std::vector<int32>& values, const QvChar* separator);
QvString joinedText(const std::vector<QvString>& values, const QvChar* separator);
// The joined entries under the key.
void addJoinedValue(CollectItems& items, const QvString& key, const std::vector<int32>& values,
                    const QvChar* separator);
void addJoinedValue(CollectItems& items, const QvString& key, const std::vector<QvString>& values,
                    const QvChar* separator);

} // namespace comm::collect
