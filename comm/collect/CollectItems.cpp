/*
 * Appends one (key, value text) item per call at the end of the list, so items keep the order of
 * the calls. Numbers pass through QvString's numeric constructors, and vectors of numbers or texts
 * are first joined into one text with the separator.
 */
#include "comm/collect/CollectItems.h"

namespace comm::collect {

void addValue(CollectItems& items, const QvString& key, int32 value)
{
    items.emplace_back(key, QvString(value));
}

void addValue(CollectItems& items, const QvString& key, uint32 value)
{
    items.emplace_back(key, QvString(value));
}

void addValue(CollectItems& items, const QvString& key, int64 value)
{
    items.emplace_back(key, QvString(value));
}

void addValue(CollectItems& items, const QvString& key, uint64 value)
{
    items.emplace_back(key, QvString(value));
}

void addValue(CollectItems& items, const QvString& key, uint8 value)
{
    // Widened to uint32 so the uint32 conversion writes the byte in decimal, a flag of 1 as "1".
    items.emplace_back(key, QvString(static_cast<uint32>(value)));
}

void addValue(CollectItems& items, const QvString& key, const QvString& value)
{
    items.emplace_back(key, value);
}

void addValue(CollectItems& items, const QvString& key, const QvChar* value)
{
    items.emplace_back(key, QvString(value));
}

QvString joinedText(const std::vector<int32>& values, const QvChar* separator)
{
    QvString joined;
    for (std::size_t index = 0; index < values.size(); ++index) {
        // The separator goes only between entries: {1, 2, 3} with ", " gives "1, 2, 3"; an empty
        // vector gives an empty text.
        if (index > 0) joined += separator;
        joined += QvString(values[index]);
    }
    return joined;
}

QvString joinedText(const std::vector<QvString>& values, const QvChar* separator)
{
    QvString joined;
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0) joined += separator;
        joined += values[index];
    }
    return joined;
}

void addJoinedValue(CollectItems& items, const QvString& key, const std::vector<int32>& values,
                    const QvChar* separator)
{
    // An empty vector still appends its key, with an empty value.
    items.emplace_back(key, joinedText(values, separator));
}

void addJoinedValue(CollectItems& items, const QvString& key, const std::vector<QvString>& values,
                    const QvChar* separator)
{
    items.emplace_back(key, joinedText(values, separator));
}

} // namespace comm::collect
