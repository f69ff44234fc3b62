#pragma once
// Where a string's formatting members write their output before it replaces the
// string's text: the arguments may point into that text, so it must stay readable
// and unchanged until the output is whole. Short outputs stay on the stack; longer
// ones take one heap buffer. A scratch for a secure string is wiped when it goes.

#include <cstdarg>
#include <cstddef>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvAllocator.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvSecureZero.h"

template <typename CharT>
class QvFormatScratch
{
public:
    // Outputs of this many characters (terminator included) need no allocation.
    static constexpr uint32 kInlineSize = 256;

    explicit QvFormatScratch(bool wipe) : _wipe(wipe) {}
    QvFormatScratch(const QvFormatScratch&) = delete;
    QvFormatScratch& operator=(const QvFormatScratch&) = delete;
    ~QvFormatScratch()
    {
        _releaseHeap();
        if (_wipe && _inlineUsed) secureZero(_inline, sizeof _inline);
    }

    // A buffer of at least size characters (its earlier content is not kept), or
    // null when the heap has none.
    CharT* get(uint32 size)
    {
        _releaseHeap();
        if (size <= kInlineSize) {
            _inlineUsed = true;
            return _inline;
        }
        _heap = static_cast<CharT*>(qvAllocate(nullptr, std::size_t{size} * sizeof(CharT)));
        _heapSize = _heap != nullptr ? size : 0;
        return _heap;
    }

private:
    void _releaseHeap()
    {
        if (_heap == nullptr) return;
        if (_wipe) secureZero(_heap, std::size_t{_heapSize} * sizeof(CharT));
        qvFree(nullptr, _heap);
        _heap = nullptr;
        _heapSize = 0;
    }

    CharT _inline[kInlineSize];
    CharT* _heap = nullptr;
    uint32 _heapSize = 0;
    bool _wipe;
    bool _inlineUsed = false;
};

// The growing formatter's holder over a wide scratch: the output and its length.
class QvWideFormatScratch final : public QvCRTStrings::IFormatBufferHolder
{
public:
    // The first attempt's size: what fits without an allocation.
    static constexpr uint32 kFirstSize = QvFormatScratch<QvChar>::kInlineSize;

    explicit QvWideFormatScratch(bool wipe) : _scratch(wipe) {}

    // The same as QvCRTStrings::formatGrowing(this, kFirstSize, sizeLimit, format,
    // args), output and code alike, with direct buffer calls instead of virtual ones.
    int32 format(uint32 sizeLimit, const QvChar* format, va_list args);

    QvChar* getBuffer(uint32 size) override { return _text = _scratch.get(size); }
    void setFinalLength(uint32 length) override { _length = length; }

    void setZeroUnitWritten(bool written) { _zeroUnitWritten = written; }

    // Valid after a formatting run that answered eNoError or eTruncated.
    const QvChar* text() const { return _text; }
    uint32 length() const { return _length; }
    // False when the text holds no zero unit before its end; true when a "%c" or
    // "%C" of zero may have put one there.
    bool mayHoldZeroUnit() const { return _zeroUnitWritten; }

private:
    QvFormatScratch<QvChar> _scratch;
    QvChar* _text = nullptr;
    uint32 _length = 0;
    bool _zeroUnitWritten = true;
};
