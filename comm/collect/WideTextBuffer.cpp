#include "comm/collect/WideTextBuffer.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Strings/QvPrintfEngine.h"

namespace comm::collect {

namespace {

constexpr uint32 kCharBytes = sizeof(QvChar);
constexpr QvChar kEmptyText[] = {0};

} // namespace

WideTextBuffer::WideTextBuffer(QvMemStore* store, uint32 byteLimit) : _store(store), _byteLimit(byteLimit) {}

uint32 WideTextBuffer::length() const
{
    return _store == nullptr ? 0 : _store->getSize() / kCharBytes;
}

uint32 WideTextBuffer::_roomWithin(uint32 byteBound) const
{
    const uint32 size = _store->getSize();
    if (byteBound < size || byteBound - size < 3) return 0;
    return (byteBound - size - kCharBytes) / kCharBytes;
}

uint32 WideTextBuffer::room() const
{
    if (_store == nullptr) return 0;
    return _roomWithin(_byteLimit != 0 ? _byteLimit : _store->getCapacity());
}

const QvChar* WideTextBuffer::text() const
{
    if (_store == nullptr || _store->getCapacity() < kCharBytes) return kEmptyText;
    return reinterpret_cast<const QvChar*>(_store->getData());
}

void WideTextBuffer::appendFormat(const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    appendFormatList(format, args);
    va_end(args);
}

void WideTextBuffer::appendFormatList(const QvChar* format, va_list args)
{
    if (_store == nullptr || format == nullptr) return;
    const uint32 oldLength = length();
    const uint32 size = _store->getSize();
    for (;;) {
        const uint32 logicalRoom = room();
        // With a limit above the capacity the store may hold less than the limit
        // allows: the engine stores only what physically fits and reports the whole
        // length, so nothing is written past the store.
        const uint32 writable = std::min(logicalRoom, _roomWithin(_store->getCapacity()));
        auto* free = reinterpret_cast<QvChar*>(_store->getData() + size);
        va_list attempt;
        va_copy(attempt, args);
        const std::size_t textLength = QvPrintfEngine::format(free, writable, format, attempt);
        va_end(attempt);

        if (textLength <= writable) {
            _setLength(oldLength + static_cast<uint32>(textLength));
            return;
        }
        const uint64 need = static_cast<uint64>(size) + kCharBytes * static_cast<uint64>(textLength) + kCharBytes;
        if (textLength <= logicalRoom || _byteLimit == 0) {
            // Room enough by the rules, but not yet in the store: grow to twice the need.
            if (need * 2 > UINT32_MAX || !_ensureCapacity(static_cast<uint32>(need * 2))) {
                _setLength(oldLength + writable);
                return;
            }
            continue;
        }
        // The text reaches the limit: keep the characters that fit and stop.
        if (writable < logicalRoom) {
            if (!_ensureCapacity(size + kCharBytes * logicalRoom + kCharBytes)) {
                _setLength(oldLength + writable);
                return;
            }
            continue;
        }
        _setLength(oldLength + logicalRoom);
        return;
    }
}

bool WideTextBuffer::_ensureCapacity(uint32 bytes)
{
    if (_store->getCapacity() >= bytes) return true;
    return qvSucceeded(_store->setCapacity(bytes));
}

void WideTextBuffer::_setLength(uint32 characters)
{
    if (_store->getCapacity() < kCharBytes && qvFailed(_store->setCapacity(kCharBytes))) return;
    // An odd capacity leaves its last byte unused, so that the text stays whole characters.
    const uint32 usable = (_store->getCapacity() - kCharBytes) & ~(kCharBytes - 1);
    const uint32 bytes = std::min(kCharBytes * characters, usable);
    _store->resize(bytes);
    reinterpret_cast<QvChar*>(_store->getData())[bytes / kCharBytes] = 0;
}

} // namespace comm::collect
