#pragma once
// The string list of multi-string registry values, with its REG_MULTI_SZ byte
// form: each item's UTF-16 units and a 16-bit zero, then one more 16-bit zero.
// An empty list is a single 16-bit zero (2 bytes); ["a", "b"] is a 0 b 0 0.

#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvRegMultiString
{
public:
    QvRegMultiString() = default;
    QvRegMultiString(std::initializer_list<QvString> items) : _items(items) {}

    // The list, in order.
    std::vector<QvString>& items() { return _items; }
    const std::vector<QvString>& items() const { return _items; }
    bool operator==(const QvRegMultiString& other) const { return _items == other._items; }

    // Bytes of the byte form: 2 + sum of (2 x length + 2).
    uint32 getByteSize() const;

    // Writes the byte form into a buffer of `size` bytes: ePreconditionFailed when
    // it is smaller than getByteSize. A larger buffer logs a debug line and is
    // accepted (the bytes after the form are left as they are).
    QvResult get(uint8* buffer, uint32 size) const;

    // Parses a byte form: eNullPointer for null bytes, eBadFormat for size 0 or
    // for a form that is neither two zero bytes (the empty list) nor at least four
    // bytes ending in four zero bytes. Four zero bytes give one empty item. The
    // list is left as it was on failure.
    QvResult setFromBytes(const uint8* bytes, uint32 size);

private:
    std::vector<QvString> _items;
};
