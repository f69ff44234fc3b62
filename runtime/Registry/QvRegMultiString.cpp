/*
 * Converts between a list of texts and the REG_MULTI_SZ byte layout, where each item ends in a
 * zero unit and one more zero unit closes the list. getByteSize gives the buffer size that get
 * needs, and setFromBytes parses such bytes back into the items.
 */
#include "runtime/Registry/QvRegMultiString.h"

#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace {

constexpr uint32 kUnitSize = sizeof(QvChar);

QvChar unitAt(const uint8* bytes, uint32 index)
{
    QvChar unit = 0;
    std::memcpy(&unit, bytes + index * kUnitSize, kUnitSize);
    return unit;
}

} // namespace

uint32 QvRegMultiString::getByteSize() const
{
    // Starts at one unit for the closing terminator; with two-byte units, items "ab" and "" give 2
    // + 3*2 + 1*2 = 10 bytes.
    uint32 size = kUnitSize;
    for (const QvString& item : _items) size += (item.getLength() + 1) * kUnitSize;
    return size;
}

QvResult QvRegMultiString::get(uint8* buffer, uint32 size) const
{
    const uint32 needed = getByteSize();
    if (buffer == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // A smaller buffer is refused; a larger one is filled and only logged below.
    if (size < needed) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);

    uint32 written = 0;
    const QvChar terminator = 0;
    for (const QvString& item : _items) {
        const uint32 bytes = item.getLength() * kUnitSize;
        if (bytes != 0) std::memcpy(buffer + written, item.getText(), bytes);
        written += bytes;
        std::memcpy(buffer + written, &terminator, kUnitSize);
        written += kUnitSize;
    }
    std::memcpy(buffer + written, &terminator, kUnitSize);
    written += kUnitSize;

    if (size > written) {
        QvDebug::logMessage(0, nullptr, nullptr,
                            u"%s - Byte count copied does not match bytes allocated (%d of %Iu bytes).",
                            u"QvRegMultiString::get()", static_cast<int32>(written), static_cast<std::size_t>(size));
    }
    return QvResult(QvError::eNoError);
}

QvResult QvRegMultiString::setFromBytes(const uint8* bytes, uint32 size)
{
    if (bytes == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (size == 0) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    // Two zero bytes are the closing terminator alone: an empty list.
    if (size == 2 && bytes[0] == 0 && bytes[1] == 0) {
        _items.clear();
        return QvResult(QvError::eNoError);
    }
    // Otherwise the bytes must end in two zero units: the last item's terminator and the list's.
    if (size < 4 || bytes[size - 1] != 0 || bytes[size - 2] != 0 || bytes[size - 3] != 0 || bytes[size - 4] != 0) {
        return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    }

    // The four zero bytes at the end hold a zero unit, so every item ends in bounds.
    const uint32 units = size / kUnitSize;
    // The last index where an item may start; stopping beyond it keeps the closing zero from being
    // read as an extra empty item. For "ab" plus two zero units (8 bytes), lastStart is 2, the
    // item ends at 2, index becomes 3 and the loop stops with one item; four zero bytes give one
    // empty item.
    const uint32 lastStart = (size - 4) / kUnitSize;
    std::vector<QvString> items;
    uint32 index = 0;
    do {
        QvString item;
        uint32 end = index;
        while (end < units && unitAt(bytes, end) != 0) ++end;
        if (end > index) {
            QvChar* text = item.getWritableBuffer(end - index + 1);
            // A capacity short of the item's length plus its terminator is taken as a failed
            // allocation.
            if (item.getCapacity() <= end - index) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
            std::memcpy(text, bytes + index * kUnitSize, (end - index) * kUnitSize);
            text[end - index] = 0;
            item.setLength(static_cast<int32>(end - index));
        }
        items.push_back(item);
        index = end + 1;
    } while (index <= lastStart);
    // The list is replaced only after every item parsed, so a failure leaves the old items.
    _items = std::move(items);
    return QvResult(QvError::eNoError);
}
