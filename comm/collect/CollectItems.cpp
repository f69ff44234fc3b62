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

} // namespace comm::collect
