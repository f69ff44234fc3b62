/*
 * Implements a growable, zero-terminated string of 16-bit code units whose text lives in a buffer
 * from the string's allocator, or, after cleanup, in a one-slot inline character. Assignment,
 * append, insert, prepend and the constructors from wide text and numbers all go through
 * _insertText, which measures the source, copies it aside when it lies in this string's own
 * buffer, and then either shifts the text in place or builds a larger buffer sized by
 * grownCapacity. The length is cached in _length, where -1 means it must be recounted from the
 * terminator. The secure flag spreads from secure sources, and while it is set, cleared and
 * released buffers are wiped with secureZero.
 */
#include "runtime/Shared/Strings/QvString.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <type_traits>

#include "platform/text/AsciiCase.h"
#include "platform/text/WideToInteger.h"
#include "runtime/Shared/Debugging/QvContract.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvAllocator.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvFormatScratch.h"
#include "runtime/Shared/Strings/QvAsciiString.h"
#include "runtime/Shared/Strings/QvSecureZero.h"
#include "runtime/Shared/Strings/QvTextConversion.h"
#include "runtime/Shared/Strings/QvUTF8String.h"

namespace {

// The default set for trim, trimLeft and trimRight.
constexpr const QvChar* kWhiteSpace = u" \n\r\t";
// Enough for 64 binary digits, a sign and the terminator.
constexpr uint32 kNumberTextSize = 66;
// Holds the %.*g text of the real64 constructor; at precision 17 a sign, 17 digits, a point and a
// three-digit exponent still fit.
constexpr uint32 kReal64TextSize = 32;
constexpr int32 kMaxReal64Precision = 17;
// The growing formatter's limit for QvString::format, terminator included.
constexpr uint32 kFormatSizeLimit = QvString::kMaxLength + 1;

QvResult noError()
{
    return QvResult(QvError::eNoError);
}

// A failure whose message is the format filled with the location text.
QvResult failureAt(int32 code, const QvChar* format, const char* file, int32 line,
                   const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(code, format, location.getText());
}

// Capacity for n characters: 33 to 48 more, a multiple of 16.
uint32 grownCapacity(uint32 n)
{
    // For n = 20: (1 + 3) * 16 = 64, room for the 20 characters, the terminator and 43 spare
    // slots.
    return (n / 16 + 3) * 16;
}

// The resize count that gives a buffer of at least size characters: resize (size, 0)
// as the growth rule has it, except at the very top, where one character less
// already gives room for size.
int32 roomFor(uint32 size)
{
    return static_cast<int32>(std::min(size, QvString::kMaxLength));
}

// The set's terminator ends the scan, so the 0 character never counts as a member.
bool isInSet(QvChar character, const QvChar* set)
{
    for (; *set != 0; ++set) {
        if (*set == character) return true;
    }
    return false;
}

uint32 textLength(const QvChar* text)
{
    // Stops at kFormatSizeLimit, so a longer text counts as that many characters.
    return QvCRTStrings::boundedWcsLen(text, kFormatSizeLimit);
}

QvChar foldAscii(QvChar character)
{
    // Only A to Z change, by 32 to a to z, so case-blind comparisons compare against the
    // lower-case forms.
    return character >= u'A' && character <= u'Z' ? static_cast<QvChar>(character + 32) : character;
}

// The written length is dropped; callers read the text up to its terminator.
void formatIntoBuffer(QvChar* buffer, uint32 bufferSize, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    uint32 length = 0;
    QvCRTStrings::formatBounded(buffer, bufferSize, -1, format, args, &length);
    va_end(args);
}

// The text of an integer: radix 10 gives the signed decimal text, any other radix
// the value's bits as an unsigned number of the same width.
class IntegerText
{
public:
    template <typename Integer>
    IntegerText(Integer value, int32 radix)
    {
        // Only 32- and 64-bit integers are accepted.
        static_assert(std::is_integral_v<Integer> && (sizeof(Integer) == 4 || sizeof(Integer) == 8));
        // Radix 10 always goes through the 64-bit decimal routines, whatever the width.
        if (radix == 10) {
            // Widening keeps the decimal digits and the sign.
            if constexpr (std::is_signed_v<Integer>)
                QvCRTStrings::int64ToDecimal(value, _text, kNumberTextSize);
            else
                QvCRTStrings::uint64ToDecimal(value, _text, kNumberTextSize);
            return;
        }
        // Each width keeps its own routine, which a bad radix names in its report.
        const auto bits = static_cast<std::make_unsigned_t<Integer>>(value);
        if constexpr (sizeof(Integer) == 4)
            QvCRTStrings::uint32ToRadix(bits, _text, kNumberTextSize, static_cast<uint32>(radix));
        else
            QvCRTStrings::uint64ToRadix(bits, _text, kNumberTextSize, static_cast<uint32>(radix));
    }
    IntegerText(const IntegerText&) = delete;
    IntegerText& operator=(const IntegerText&) = delete;

    const QvChar* get() const { return _text; }

private:
    QvChar _text[kNumberTextSize] = {0};
};

// A heap copy of text that lies in the buffer about to change; wiped when it held
// secure text.
class AsideCopy
{
public:
    AsideCopy() = default;
    AsideCopy(const AsideCopy&) = delete;
    AsideCopy& operator=(const AsideCopy&) = delete;
    ~AsideCopy()
    {
        // An object that never copied, or whose allocation failed, frees nothing.
        if (_text == nullptr) return;
        // Wipes the count characters and the terminator, and only when copy was told the text was
        // secure.
        if (_wipe) secureZero(_text, (_count + 1) * sizeof(QvChar));
        qvFree(nullptr, _text);
    }

    bool copy(const QvChar* text, uint32 count, bool wipe)
    {
        // Uses the null allocator, not the string's, with one extra slot for the terminator; on
        // failure the caller reports eNoMemory.
        _text = static_cast<QvChar*>(qvAllocate(nullptr, (std::size_t{count} + 1) * sizeof(QvChar)));
        if (_text == nullptr) return false;
        std::memcpy(_text, text, count * sizeof(QvChar));
        _text[count] = 0;
        _count = count;
        _wipe = wipe;
        return true;
    }
    const QvChar* get() const { return _text; }

private:
    QvChar* _text = nullptr;
    uint32 _count = 0;
    bool _wipe = false;
};

// Replace operations read search and replacement while this string changes: when
// either is this very string, work on a copy.
const QvString& stableOperand(const QvString& operand, const QvString& target, QvString& copy)
{
    // Another string object is read in place; only the string itself needs a copy.
    if (&operand != &target) return operand;
    // The copy goes through operator=, so it keeps the operand's secure state.
    copy = operand;
    return copy;
}

} // namespace

// --- Construction

QvString::QvString(QvAllocator* allocator) : _allocator(allocator) {}

QvString::QvString(const QvChar* text)
{
    // A null text leaves the string empty.
    if (text == nullptr) return;
    QvResult::logIfFailed(3, _insertText(-1, text, -1), QV_LOCATION);
}

// The secure flag is set before the text arrives, so the buffer is wiped when later released; the
// allocator keeps its default.
QvString::QvString(const QvString& other) : _secure(other._secure)
{
    const QvResult result = _insertText(-1, other._buffer, static_cast<int32>(other.getLength()));
    if (result.failed()) result.logError(u"Failure in QvString(QvString&) constructor");
}

QvString::QvString(const QvString& other, int32 count, QvAllocator* allocator)
    : _allocator(allocator), _secure(other._secure)
{
    // count follows _insertText: -1 copies up to the terminator, and any count stops early at a 0.
    const QvResult result = _insertText(-1, other._buffer, count);
    if (result.failed()) result.logError(u"Failure in QvString(QvString&) constructor");
}

QvString::QvString(QvChar character, int32 count)
{
    // A count of 0 or less leaves the string empty, and so does a character of 0, since resize
    // with fill 0 only makes room.
    if (count <= 0) return;
    const QvResult result = resize(count, character);
    if (result.failed()) result.logError(u"Failure in QvString(TCHAR, int32) constructor");
}

// Going through unsigned char maps bytes 0x80 to 0xFF to U+0080 to U+00FF instead of
// sign-extending them.
QvString::QvString(char character, int32 count)
    : QvString(static_cast<QvChar>(static_cast<unsigned char>(character)), count)
{
}

QvString::QvString(int32 value, int32 radix)
{
    // IntegerText holds the digits in a stack array that lives until the copy is made.
    QvResult::logIfFailed(3, _insertText(-1, IntegerText(value, radix).get(), -1), QV_LOCATION);
}

QvString::QvString(uint32 value, int32 radix)
{
    QvResult::logIfFailed(3, _insertText(-1, IntegerText(value, radix).get(), -1), QV_LOCATION);
}

QvString::QvString(int64 value, int32 radix)
{
    QvResult::logIfFailed(3, _insertText(-1, IntegerText(value, radix).get(), -1), QV_LOCATION);
}

QvString::QvString(uint64 value, int32 radix)
{
    QvResult::logIfFailed(3, _insertText(-1, IntegerText(value, radix).get(), -1), QV_LOCATION);
}

QvString::QvString(real64 value, int32 precision)
{
    // precision is the %g significant-digit count, 0 to 17; 2.5 with precision 3 gives "2.5", as
    // %g drops trailing zeros.
    QV_CONTRACT(precision >= 0 && precision <= kMaxReal64Precision);
    QvChar text[kReal64TextSize] = {0};
    formatIntoBuffer(text, kReal64TextSize, u"%.*g", precision, value);
    const QvResult result = _insertText(-1, text, -1);
    if (result.failed()) result.logError(u"Failure in QvString(real64) constructor");
}

QvString::~QvString()
{
    _cleanup();
}

// --- Assignment and insertion

QvString& QvString::operator=(const QvString& other)
{
    // Self-assignment returns at once, leaving text and secure state untouched.
    if (this == &other) return *this;
    // A secure source makes the copy secure before the text arrives; leaving the
    // secure state afterwards wipes what remains of the old text.
    if (other._secure) _secure = true;
    const QvResult result = _insertText(-1, other._buffer, static_cast<int32>(other.getLength()));
    if (result.failed()) result.logError(u"Failure in QvString = operator");
    setSecure(other._secure);
    return *this;
}

QvString& QvString::operator=(const QvChar* text)
{
    // A null pointer assigns the six characters "(null)", not an empty string.
    const QvResult result = _insertText(-1, text != nullptr ? text : u"(null)", -1);
    if (result.failed()) result.logError(u"Failure in QvString = operator");
    return *this;
}

QvString& QvString::operator=(const std::u16string& text)
{
    // A longer text is passed with count kMaxLength + 1, which _insertText rejects with eNoMemory,
    // so the size never wraps in the int32 count.
    const int32 count = text.size() > kMaxLength ? static_cast<int32>(kMaxLength + 1)
                                                 : static_cast<int32>(text.size());
    QvResult::logIfFailed(3, _insertText(-1, text.c_str(), count), QV_LOCATION);
    return *this;
}

QvResult QvString::assign(const QvChar* text)
{
    // Unlike operator=, a null text is an eNullPointer error, and failures are returned, not
    // logged.
    return _insertText(-1, text, -1);
}

QvResult QvString::assign(const QvString& other, int32 count)
{
    // On success the string takes the source's secure state; on failure setSecure is skipped, so
    // it stays secure when the source was.
    const bool secure = other._secure;
    if (secure) _secure = true;
    QvResult result = _insertText(-1, other._buffer, count);
    if (result.succeeded()) setSecure(secure);
    return result;
}

QvString& QvString::operator+=(const QvString& other)
{
    const QvResult result = append(other);
    if (result.failed()) result.logError(u"Failure in QvString += operator");
    return *this;
}

QvString& QvString::operator+=(const QvChar* text)
{
    const QvResult result = append(text);
    if (result.failed()) result.logError(u"Failure in QvString += operator");
    return *this;
}

QvResult QvString::append(const QvString& other, int32 count)
{
    // The secure flag only spreads here: appending a non-secure string leaves a secure one secure.
    if (other._secure) _secure = true;
    return _insertText(static_cast<int32>(getLength()), other._buffer, count);
}

QvResult QvString::append(const QvChar* text, int32 count)
{
    return _insertText(static_cast<int32>(getLength()), text, count);
}

// An index past the length is rejected by _insertText; an index equal to the length appends.
QvResult QvString::insert(int32 index, const QvChar* text, int32 count)
{
    // -1 means "replace everything" inside the engine, never for a caller.
    if (index < 0) return failureAt(QvError::eBadIndex, u"Bounds check failed in %s", QV_LOCATION);
    return _insertText(index, text, count);
}

QvResult QvString::prepend(const QvChar* text, int32 count)
{
    return _insertText(0, text, count);
}

QvString operator+(const QvString& left, const QvString& right)
{
    // The result starts as a copy of left, so it is secure when left is, and also when right is,
    // through += and append.
    QvString result(left);
    result += right;
    return result;
}

QvString operator+(const QvString& left, const QvChar* right)
{
    QvString result(left);
    result += right;
    return result;
}

QvString operator+(const QvChar* left, const QvString& right)
{
    // A null left counts as empty.
    QvString result(left);
    result += right;
    return result;
}

// Assignment (index -1), append, insert and prepend: count characters of the text,
// fewer when a 0 comes first (-1: up to the 0), at the index.
QvResult QvString::_insertText(int32 index, const QvChar* text, int32 count)
{
    // A zero count empties the string on assignment and does nothing otherwise, even for a null
    // text.
    if (count == 0) {
        if (index == -1) clear();
        return noError();
    }
    if (text == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    const uint32 length = getLength();
    // An index equal to the length is allowed and appends.
    if (index != -1 && (index < 0 || static_cast<uint32>(index) > length))
        return failureAt(QvError::eBadIndex, u"Bounds check failed in %s", QV_LOCATION);

    const bool inOwnBuffer = _isInOwnBuffer(text);
    uint32 limit = count < 0 ? kMaxLength + 1 : static_cast<uint32>(count);
    // A text inside this buffer is measured no further than the buffer's end, so the scan stays
    // inside the allocation.
    if (inOwnBuffer) limit = std::min(limit, static_cast<uint32>(_buffer + _capacity - text));
    // With count -1 the limit is kMaxLength + 1, so a text longer than kMaxLength measures over it
    // and fails the size check below.
    const uint32 measured = QvCRTStrings::boundedWcsLen(text, limit);

    const uint32 head = index == -1 ? 0 : static_cast<uint32>(index);
    // Assignment keeps none of the old text; otherwise head is the part before index and tail the
    // part from index on.
    const uint32 tail = index == -1 ? 0 : length - head;
    if (measured > kMaxLength - head - tail)
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    const uint32 newLength = head + measured + tail;

    // The source may move or be overwritten below.
    AsideCopy aside;
    // The memmove below can overwrite a source in this buffer, and the memcpy would overlap it, so
    // such a source is read from the aside copy.
    if (inOwnBuffer) {
        if (!aside.copy(text, measured, _secure))
            return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        text = aside.get();
    }

    // Strict < keeps a slot for the terminator. Example: "abc" in capacity 48 with insert(1,
    // "XY"): head 1, tail 2; the memmove shifts "bc" to index 3, the memcpy puts "XY" at 1, giving
    // "aXYbc".
    if (newLength < _capacity) {
        // The tail moves first and with memmove, since its old and new places can overlap.
        std::memmove(_buffer + head + measured, _buffer + head, tail * sizeof(QvChar));
        std::memcpy(_buffer + head, text, measured * sizeof(QvChar));
    } else {
        const uint32 capacity = grownCapacity(newLength);
        // The new buffer is filled with head, text and tail before the old one is released, so a
        // failed allocation leaves the string unchanged.
        QvChar* buffer = _allocate(capacity);
        if (buffer == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        std::memcpy(buffer, _buffer, head * sizeof(QvChar));
        std::memcpy(buffer + head, text, measured * sizeof(QvChar));
        std::memcpy(buffer + head + measured, _buffer + head, tail * sizeof(QvChar));
        _releaseBuffer(_buffer, _capacity);
        _buffer = buffer;
        _capacity = capacity;
    }
    _buffer[newLength] = 0;
    _length = static_cast<int32>(newLength);
    return noError();
}

// --- Access

uint32 QvString::getLength() const
{
    // -1 marks an unknown length; the recount stops before the last slot, which setLength(-1) sets
    // to 0.
    if (_length < 0) _length = static_cast<int32>(QvCRTStrings::boundedWcsLen(_buffer, _capacity - 1));
    return static_cast<uint32>(_length);
}

int32 QvString::isEmpty() const
{
    return getLength() == 0 ? QvStatus::eYes : QvStatus::eNo;
}

void QvString::setSecure(bool secure)
{
    // Only on leaving secure: the slots after the terminator, which may hold earlier text, are
    // wiped; the text itself stays.
    if (_secure && !secure) {
        const uint32 used = getLength() + 1;
        if (used < _capacity) secureZero(_buffer + used, (_capacity - used) * sizeof(QvChar));
    }
    _secure = secure;
}

QvChar QvString::charAt(int32 index) const
{
    // Any index outside the text, including one equal to the length, gives 0.
    return index >= 0 && static_cast<uint32>(index) < getLength() ? _buffer[index] : 0;
}

QvChar QvString::operator[](int32 index) const
{
    // Unlike charAt, an index equal to the length is allowed and reads the terminator.
    return index >= 0 && static_cast<uint32>(index) <= getLength() ? _buffer[index] : 0;
}

QvResult QvString::setAt(QvChar character, int32 index)
{
    if (index < 0 || static_cast<uint32>(index) >= getLength())
        return QvResult::errorReturned(QvError::eBadIndex, QV_LOCATION);
    _buffer[index] = character;
    // Writing 0 cuts the string there, so the cached length follows.
    if (character == 0) _length = index;
    return noError();
}

QvResult QvString::truncateAt(int32 index)
{
    // An index outside the text does nothing and still succeeds.
    if (index >= 0 && static_cast<uint32>(index) < getLength()) {
        _buffer[index] = 0;
        _length = index;
    }
    return noError();
}

QvChar* QvString::getWritableBuffer(uint32 size)
{
    // size counts characters, terminator included. Example: size 100 on capacity 48 calls
    // resize(100, 0), which grows to capacity 144 and zero-fills from the old length through index
    // 100, keeping the length.
    if (size <= _capacity) return _buffer;
    const QvResult result = size > kFormatSizeLimit
                                ? QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION)
                                : resize(roomFor(size), 0);
    if (result.failed()) result.logError(u"Failure in QvString::getWritableBuffer");
    // On failure the error is only logged and the old, smaller buffer is returned.
    return _buffer;
}

QvChar* QvString::getBufferForOverwrite(uint32 size)
{
    if (size <= _capacity) return _buffer;
    // Unlike getWritableBuffer, growth here copies only the text and its terminator; the slots
    // after it are not filled.
    if (size > kFormatSizeLimit || !_growFor(static_cast<uint32>(roomFor(size)))) {
        QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION).logError(u"Failure in QvString::getBufferForOverwrite");
    }
    return _buffer;
}

void QvString::setLength(int32 length)
{
    // -1 sets the last slot to 0 and leaves the length to the next getLength, for text written
    // straight into the buffer.
    if (length == -1) {
        _length = -1;
        _buffer[_capacity - 1] = 0;
        return;
    }
    // Any other length must lie inside the buffer and point at a terminator already there.
    QV_CONTRACT(length >= 0 && static_cast<uint32>(length) < _capacity && _buffer[length] == 0);
    _length = length;
}

QvResult QvString::resize(int32 count, QvChar fill)
{
    if (count < 0) return failureAt(QvError::eBadParameter, u"Negative length in %s", QV_LOCATION);
    const uint32 length = getLength();
    const uint32 newLength = static_cast<uint32>(count);
    // An equal length returns before the kMaxLength check.
    if (newLength == length) return noError();
    if (newLength > kMaxLength) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    if (newLength > length) {
        // Growth is needed once newLength reaches the capacity, since the terminator takes one
        // slot more.
        if (newLength >= _capacity) {
            if (!_growFor(newLength)) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        }
        // Example: "ab" with resize(5, 'x') gives "abxxx", length 5; resize(5, 0) keeps "ab",
        // length 2, with zeros through index 5.
        std::fill(_buffer + length, _buffer + newLength, fill);
    }
    // Shrinking only writes a terminator at newLength.
    _buffer[newLength] = 0;
    // A fill of 0 only makes room: the text stays as long as it was.
    if (!(fill == 0 && newLength > length)) _length = count;
    return noError();
}

// --- Comparison

bool QvString::operator==(const QvString& other) const
{
    // Lengths must match, then the code units up to them; no terminator is read.
    const uint32 length = getLength();
    return length == other.getLength() &&
           std::memcmp(_buffer, other._buffer, length * sizeof(QvChar)) == 0;
}

bool QvString::operator==(const QvChar* text) const
{
    const uint32 length = getLength();
    // A null text equals only the empty string.
    if (text == nullptr) return length == 0;
    for (uint32 index = 0; index < length; ++index) {
        // A shorter text stops at its terminator, which differs from the own character there.
        if (text[index] == 0 || text[index] != _buffer[index]) return false;
    }
    return text[length] == 0;
}

int QvString::compareTo(const QvChar* text) const
{
    // Null counts as empty. The result is the difference of the first differing code units or
    // terminators: "ab" against "ac" gives 'b' - 'c' = -1.
    if (text == nullptr) text = u"";
    const QvChar* own = _buffer;
    while (*own != 0 && *own == *text) {
        ++own;
        ++text;
    }
    return static_cast<int>(*own) - static_cast<int>(*text);
}

bool operator<(const QvString& left, const QvString& right)
{
    // std::map with QvString keys orders by this: plain code-unit order, no case folding.
    return left.compareTo(right.getText()) < 0;
}

QvResult QvString::_compare(const QvChar* text, int32 count, bool ignoreCase) const
{
    if (text == nullptr) return failureAt(QvError::eNullPointer, u"NULL pointer in %s", QV_LOCATION);
    const QvChar* own = _buffer;
    int difference = 0;
    // A negative count compares up to the terminators; a count of 0 gives eEqualTo at once.
    for (int32 compared = 0; count < 0 || compared < count; ++compared, ++own, ++text) {
        const QvChar left = ignoreCase ? foldAscii(*own) : *own;
        const QvChar right = ignoreCase ? foldAscii(*text) : *text;
        difference = static_cast<int>(left) - static_cast<int>(right);
        // Stopping at a shared terminator keeps the scan inside both texts.
        if (difference != 0 || left == 0) break;
    }
    if (difference < 0) return QvResult(QvStatus::eLessThan);
    if (difference > 0) return QvResult(QvStatus::eGreaterThan);
    return QvResult(QvStatus::eEqualTo);
}

QvResult QvString::compare(const QvString& other, int32 count) const
{
    return _compare(other._buffer, count, false);
}

QvResult QvString::compare(const QvChar* text, int32 count) const
{
    return _compare(text, count, false);
}

QvResult QvString::compareNoCase(const QvString& other, int32 count) const
{
    return _compare(other._buffer, count, true);
}

QvResult QvString::compareNoCase(const QvChar* text, int32 count) const
{
    return _compare(text, count, true);
}

int32 QvString::equals(const QvString& other) const
{
    return compare(other).getCode() == QvStatus::eEqualTo ? QvStatus::eYes : QvStatus::eNo;
}

int32 QvString::startsWith(const QvString& other) const
{
    return startsWith(other._buffer);
}

int32 QvString::startsWith(const QvChar* text) const
{
    // A null text returns the error code itself, not eYes or eNo; an empty text gives eYes.
    if (text == nullptr) return QvError::eNullPointer;
    const uint32 count = textLength(text);
    // A text longer than this string cannot be its prefix, and the check keeps memcmp inside the
    // buffer.
    if (count > getLength()) return QvStatus::eNo;
    return std::memcmp(_buffer, text, count * sizeof(QvChar)) == 0 ? QvStatus::eYes : QvStatus::eNo;
}

int32 QvString::endsWith(const QvString& other) const
{
    return endsWith(other._buffer);
}

int32 QvString::endsWith(const QvChar* text) const
{
    if (text == nullptr) return QvError::eNullPointer;
    const uint32 count = textLength(text);
    const uint32 length = getLength();
    if (count > length) return QvStatus::eNo;
    return std::memcmp(_buffer + length - count, text, count * sizeof(QvChar)) == 0 ? QvStatus::eYes
                                                                                     : QvStatus::eNo;
}

int32 QvString::contains(const QvChar* text) const
{
    if (text == nullptr) return QvStatus::eNo;
    // Handled before find, which returns -1 on an empty string, so an empty text is contained even
    // in an empty string.
    if (text[0] == 0) return QvStatus::eYes;
    return find(text, 0) >= 0 ? QvStatus::eYes : QvStatus::eNo;
}

// --- Search

int32 QvString::find(const QvChar* text, int32 start) const
{
    const uint32 length = getLength();
    // start must point into the text; a start at the length gives -1 even for an empty search
    // text.
    if (length == 0 || text == nullptr || start < 0 || static_cast<uint32>(start) >= length) return -1;
    const uint32 count = textLength(text);
    // An empty search text matches at start.
    if (count == 0) return start;
    if (count > length) return -1;
    // The last candidate leaves exactly count characters: length 6 and count 2 try positions start
    // through 4.
    for (uint32 position = static_cast<uint32>(start); position <= length - count; ++position) {
        if (std::memcmp(_buffer + position, text, count * sizeof(QvChar)) == 0)
            return static_cast<int32>(position);
    }
    return -1;
}

int32 QvString::find(const QvString& text, int32 start) const
{
    return find(text._buffer, start);
}

int32 QvString::findLast(const QvChar* text, int32 offset) const
{
    const uint32 length = getLength();
    if (length == 0 || text == nullptr || offset < 0 || static_cast<uint32>(offset) >= length) return -1;
    const uint32 count = textLength(text);
    // offset excludes that many characters at the end: a match must end by length - offset. In
    // "abcabc", "bc" with offset 0 is found at 4; with offset 1 the scan starts at 3 and finds it
    // at 1.
    if (count > length || length - count < static_cast<uint32>(offset)) return -1;
    // The signed 64-bit counter lets the loop step below 0 and end.
    for (int64 position = length - count - offset; position >= 0; --position) {
        if (std::memcmp(_buffer + position, text, count * sizeof(QvChar)) == 0)
            return static_cast<int32>(position);
    }
    return -1;
}

int32 QvString::findLast(const QvString& text, int32 offset) const
{
    return findLast(text._buffer, offset);
}

int32 QvString::_findFirst(const QvChar* set, int32 start, bool inSet) const
{
    const uint32 length = getLength();
    if (length == 0 || set == nullptr || start < 0 || static_cast<uint32>(start) >= length) return -1;
    for (uint32 index = static_cast<uint32>(start); index < length; ++index) {
        // With inSet true this finds the first member of the set, with false the first character
        // outside it.
        if (isInSet(_buffer[index], set) == inSet) return static_cast<int32>(index);
    }
    return -1;
}

int32 QvString::findFirstOf(const QvChar* set, int32 start) const
{
    return _findFirst(set, start, true);
}

int32 QvString::findFirstNotOf(const QvChar* set, int32 start) const
{
    return _findFirst(set, start, false);
}

int32 QvString::findLastOf(const QvChar* set, int32 offset) const
{
    const uint32 length = getLength();
    if (length == 0 || set == nullptr || offset < 0 || static_cast<uint32>(offset) >= length) return -1;
    // As in findLast, offset skips characters at the end: the scan starts at length - offset - 1.
    for (int64 index = int64{length} - offset - 1; index >= 0; --index) {
        if (isInSet(_buffer[index], set)) return static_cast<int32>(index);
    }
    return -1;
}

// --- Modification

QvResult QvString::erase(int32 index, int32 count)
{
    const uint32 length = getLength();
    // The index must name an existing character, so erasing at the length fails even with count 0.
    if (index < 0 || static_cast<uint32>(index) >= length)
        return failureAt(QvError::eBadIndex, u"Bounds check failed in %s", QV_LOCATION);
    const uint32 remaining = length - static_cast<uint32>(index);
    // A negative count, or one past the end, removes everything from index on.
    const uint32 removed =
        count < 0 || static_cast<uint32>(count) > remaining ? remaining : static_cast<uint32>(count);
    std::memmove(_buffer + index, _buffer + index + removed, (remaining - removed) * sizeof(QvChar));
    _length = static_cast<int32>(length - removed);
    _buffer[_length] = 0;
    return noError();
}

void QvString::clear()
{
    // A secure string wipes its whole buffer; otherwise only the first slot is zeroed and the old
    // characters stay behind the terminator.
    if (_secure)
        secureZero(_buffer, _capacity * sizeof(QvChar));
    else
        _buffer[0] = 0;
    _length = 0;
}

QvResult QvString::trim()
{
    return _trim(kWhiteSpace, true, true);
}

QvResult QvString::trim(const QvChar* set)
{
    return _trim(set, true, true);
}

QvResult QvString::trimLeft()
{
    return _trim(kWhiteSpace, true, false);
}

QvResult QvString::trimLeft(const QvChar* set)
{
    return _trim(set, true, false);
}

QvResult QvString::trimRight()
{
    return _trim(kWhiteSpace, false, true);
}

QvResult QvString::trimRight(const QvChar* set)
{
    return _trim(set, false, true);
}

QvResult QvString::_trim(const QvChar* set, bool left, bool right)
{
    if (set == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    AsideCopy aside;
    // The set is copied when it points into this string, since erase moves the characters it would
    // be read from.
    if (_isInOwnBuffer(set)) {
        if (!aside.copy(set, textLength(set), _secure))
            return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        set = aside.get();
    }
    // Checked after the copy, so an empty set is refused even when the string is empty.
    if (set[0] == 0) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    if (getLength() == 0) return noError();

    // The right end goes first, so the left erase has fewer characters to move.
    if (right) {
        const uint32 length = getLength();
        uint32 kept = length;
        while (kept > 0 && isInSet(_buffer[kept - 1], set)) --kept;
        if (kept < length) {
            const QvResult result = erase(static_cast<int32>(kept), -1);
            if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        }
    }
    if (left) {
        const uint32 length = getLength();
        uint32 leading = 0;
        while (leading < length && isInSet(_buffer[leading], set)) ++leading;
        if (leading > 0) {
            const QvResult result = erase(0, static_cast<int32>(leading));
            if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        }
    }
    return noError();
}

QvResult QvString::removeChars(const QvChar* set)
{
    if (set == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    AsideCopy aside;
    // As in _trim, the copy keeps the set readable while the buffer is rewritten.
    if (_isInOwnBuffer(set)) {
        if (!aside.copy(set, textLength(set), _secure))
            return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        set = aside.get();
    }
    if (set[0] == 0) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    const uint32 length = getLength();
    uint32 kept = 0;
    for (uint32 index = 0; index < length; ++index) {
        // Compacts in place, keeping the order of characters outside the set; kept never passes
        // index, so no unread character is overwritten.
        if (!isInSet(_buffer[index], set)) _buffer[kept++] = _buffer[index];
    }
    _buffer[kept] = 0;
    _length = static_cast<int32>(kept);
    return noError();
}

QvResult QvString::replaceFirst(const QvString& search, const QvString& replacement)
{
    // An empty search would match at every position, so it is refused.
    if (search.getLength() == 0)
        return failureAt(QvError::eBadParameter, u"Empty string in %s", QV_LOCATION);
    QvResult result = _replaceOne(search, replacement, false);
    if (result.failed()) result.appendMessage(u"Unexpected error in replaceFirst()");
    return result;
}

QvResult QvString::replaceLast(const QvString& search, const QvString& replacement)
{
    if (search.getLength() == 0)
        return failureAt(QvError::eBadParameter, u"Empty string in %s", QV_LOCATION);
    // Unlike replaceFirst, a failure is returned without an added message.
    return _replaceOne(search, replacement, true);
}

QvResult QvString::_replaceOne(const QvString& search, const QvString& replacement, bool fromEnd)
{
    QvString searchCopy;
    QvString replacementCopy;
    // Either operand may be this string itself; it is then copied first, since erase and insert
    // change the text it would be read from.
    const QvString& searched = stableOperand(search, *this, searchCopy);
    const QvString& inserted = stableOperand(replacement, *this, replacementCopy);

    // findLast with offset 0 searches the whole string from the end; no match is not an error.
    const int32 index = fromEnd ? findLast(searched, 0) : find(searched, 0);
    if (index < 0) return noError();
    // Set before the erase, so any buffer the insert releases is wiped.
    if (inserted._secure) _secure = true;
    // Erase then insert: when the insert fails, the match stays removed.
    QvResult result = erase(index, static_cast<int32>(searched.getLength()));
    if (result.succeeded())
        result = insert(index, inserted._buffer, static_cast<int32>(inserted.getLength()));
    return result;
}

QvResult QvString::replaceAll(const QvString& search, const QvString& replacement)
{
    if (search.getLength() == 0)
        return failureAt(QvError::eBadParameter, u"Empty string in %s", QV_LOCATION);
    QvString searchCopy;
    QvString replacementCopy;
    const QvString& searched = stableOperand(search, *this, searchCopy);
    const QvString& inserted = stableOperand(replacement, *this, replacementCopy);

    if (inserted._secure) _secure = true;
    const int32 searchLength = static_cast<int32>(searched.getLength());
    const int32 insertLength = static_cast<int32>(inserted.getLength());
    int32 position = 0;
    for (;;) {
        const int32 index = find(searched, position);
        if (index < 0) break;
        QvResult result = erase(index, searchLength);
        if (result.succeeded()) result = insert(index, inserted._buffer, insertLength);
        if (result.failed()) {
            result.appendMessage(u"Unexpected error in replaceAll()");
            return result;
        }
        // Resuming after the inserted text keeps a replacement that contains the search from being
        // matched again: replacing "a" by "aa" in "a" gives "aa" and stops, where resuming at
        // index would never end.
        position = index + insertLength;
    }
    return noError();
}

QvResult QvString::toLower()
{
    // Only ASCII letters change and the length stays, so the cached length needs no reset.
    platform::text::toLowerAscii(_buffer);
    return noError();
}

QvResult QvString::toUpper()
{
    platform::text::toUpperAscii(_buffer);
    return noError();
}

// --- Extraction and conversion

QvString QvString::substr(int32 start, int32 count) const
{
    QvString part;
    // The part inherits the secure state even when it comes out empty.
    part._secure = _secure;
    const uint32 length = getLength();
    // A start outside the text gives an empty part, not an error.
    if (start < 0 || static_cast<uint32>(start) >= length) return part;
    const uint32 remaining = length - static_cast<uint32>(start);
    const int32 taken = count < 0 || static_cast<uint32>(count) > remaining
                            ? static_cast<int32>(remaining)
                            : count;
    const QvResult result = part._insertText(-1, _buffer + start, taken);
    if (result.failed()) {
        result.logError(count < 0 ? u"Unexpected error in QvString::substr(int32)"
                                   : u"Unexpected error in QvString::substr(int32, int32)");
    }
    return part;
}

QvString QvString::left(int32 n) const
{
    // substr(-1) is the empty part, still carrying the secure state.
    if (n < 0) return substr(-1);
    return substr(0, n);
}

QvString QvString::right(int32 n) const
{
    if (n < 0) return substr(-1);
    const uint32 length = getLength();
    // Asking for at least the whole length returns a full copy.
    if (static_cast<uint32>(n) >= length) return *this;
    return substr(static_cast<int32>(length) - n, n);
}

namespace {

// The C run-time's parsing for the type: the value is stored whatever happens.
template <typename Value, typename Parse>
QvResult parseNumber(const QvString& text, Value& value, int32 radix, Parse parse)
{
    // The radix is checked first; after that value is set from the parse whether or not it
    // succeeds.
    if (radix < 2 || radix > 36) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        return QvResult(QvError::eBadParameter, u"Radix %d in %s", radix, location.getText());
    }
    const QvChar* end = nullptr;
    bool outOfRange = false;
    value = parse(text.getText(), &end, radix, &outOfRange);
    // Success needs the parse to move end off the start and raise no range flag; characters after
    // the number are not looked at here.
    if (end != text.getText() && !outOfRange) return noError();
    const QvString location = QvDebug::locationText(QV_LOCATION);
    // A secret that is not a number must not reach a message (and from there a log).
    return QvResult(QvError::eBadFormat, u"String \"%s\" not a number in %s",
                    text.isSecure() ? u"(secure)" : text.getText(), location.getText());
}

} // namespace

QvResult QvString::toInt32(int32& value, int32 radix) const
{
    return parseNumber(*this, value, radix, platform::text::wideToInt32);
}

QvResult QvString::toUInt32(uint32& value, int32 radix) const
{
    return parseNumber(*this, value, radix, platform::text::wideToUInt32);
}

QvResult QvString::toInt64(int64& value, int32 radix) const
{
    return parseNumber(*this, value, radix, platform::text::wideToInt64);
}

// --- Formatting

QvResult QvString::format(const QvChar* format, ...)
{
    if (format == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // A format inside this buffer is refused outright.
    if (_isInOwnBuffer(format)) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    // The output is made apart first: an argument may be this string's own text.
    QvWideFormatScratch scratch(_secure);
    va_list args;
    va_start(args, format);
    // A truncated output still counts and replaces the text, with eTruncated returned.
    int32 code = scratch.format(kFormatSizeLimit, format, args);
    va_end(args);
    if (code == QvError::eNoError || code == QvStatus::eTruncated) {
        if (!_replaceWithFormatted(scratch.text(), scratch.length())) code = QvError::eNoMemory;
    }
    // Any other failure, including eNoMemory from the copy, leaves the string empty rather than
    // holding the old text.
    if (code != QvError::eNoError && code != QvStatus::eTruncated) {
        _buffer[0] = 0;
        _length = 0;
    }
    return QvResult(code);
}

QvResult QvString::formatLimited(int32 maximum, const QvChar* format, ...)
{
    if (format == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (_isInOwnBuffer(format)) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    // A negative maximum or one over kMaxLength always fails in resize, and that error is
    // returned.
    if (maximum < 0 || static_cast<uint32>(maximum) > kMaxLength) {
        const QvResult room = resize(maximum, 0);
        if (room.failed()) return QvResult::errorReturned(room, QV_LOCATION);
    }
    // The output is made apart first: growing the buffer would free the text an
    // argument may point into.
    QvFormatScratch<QvChar> scratch(_secure);
    // maximum characters plus the terminator.
    const uint32 size = static_cast<uint32>(maximum) + 1;
    QvChar* output = scratch.get(size);
    if (output == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    uint32 written = 0;
    va_list args;
    va_start(args, format);
    const int32 code = QvCRTStrings::formatBounded(output, size, maximum, format, args, &written);
    va_end(args);

    // Runs after formatting, so the arguments are read before the buffer may move; a maximum below
    // the length also cuts the old text to maximum characters.
    const QvResult room = resize(maximum, 0);
    if (room.failed()) return QvResult::errorReturned(room, QV_LOCATION);
    if (code == QvError::eNoError || code == QvStatus::eTruncated) {
        std::memcpy(_buffer, output, std::size_t{written} * sizeof(QvChar));
        _buffer[written] = 0;
        _length = static_cast<int32>(written);
    } else {
        // On failure the text the resize left stays, and its length is recounted.
        setLength(-1);
    }
    return QvResult(code);
}

// --- Tokens

QvResult QvString::getNextToken(QvString& token, int32& position, const QvChar* delimiters) const
{
    // The token is emptied first, so any failure below leaves it empty.
    token.clear();
    const uint32 length = getLength();
    // position may equal the length; the search then finds nothing and eNotFound is returned.
    if (position < 0 || static_cast<uint32>(position) > length)
        return failureAt(QvError::eBadIndex, u"Bounds check failed in %s", QV_LOCATION);
    if (delimiters == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (delimiters[0] == 0) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);

    const int32 start = findFirstNotOf(delimiters, position);
    if (start < 0) return QvResult(QvError::eNotFound);
    int32 end = findFirstOf(delimiters, start);
    if (end < 0) end = static_cast<int32>(length);
    // position stops on the delimiter after the token, not past it; the next call skips it. For
    // ",a,,b" with ",": "a" with position 2, then "b" with position 5, then eNotFound.
    position = end;
    // Secure before the text goes in, so the token's buffer is wiped when released.
    token.setSecure(_secure);
    const QvResult result = token._insertText(-1, _buffer + start, end - start);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvString::tokenize(std::vector<QvString>& list, const QvChar* delimiters) const
{
    if (delimiters == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (delimiters[0] == 0) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    int32 position = 0;
    for (;;) {
        QvString token;
        const QvResult result = getNextToken(token, position, delimiters);
        // eNotFound ends the walk; empty tokens never appear, and list is appended to, not
        // cleared.
        if (result.getCode() == QvError::eNotFound) break;
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        list.push_back(token);
    }
    return noError();
}

// --- 8-bit texts

QvString::QvString(const QvAsciiString& text) : _secure(text.isSecure())
{
    // The secure flag is taken before conversion, as in the copy constructor.
    QvResult::logIfFailed(3, assignAscii(text.getText()), QV_LOCATION);
}

QvString::QvString(const QvUTF8String& text) : _secure(text.isSecure())
{
    // Converts exactly getNumBytes bytes.
    QvResult::logIfFailed(3, assignUTF8(text.getText(), text.getNumBytes()), QV_LOCATION);
}

QvString::QvString(const char* utf8Text)
{
    // A null pointer leaves the string empty.
    if (utf8Text != nullptr) QvResult::logIfFailed(3, assignUTF8(utf8Text, -1), QV_LOCATION);
}

QvResult QvString::assignAscii(const char* text)
{
    if (text == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // The UTF-16 length is measured first, so the buffer is sized in one step.
    const uint32 units = static_cast<uint32>(QvTextConversion::utf16LengthOfAnsi(text, false));
    // Growing keeps the old text, so a failure leaves the string as it was.
    QvChar* buffer = getBufferForOverwrite(units + 1);
    // getBufferForOverwrite only logs a failed growth, so the capacity is checked here; the old
    // text is then still in place.
    if (_capacity < units + 1) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    QvTextConversion::ansiToUTF16(buffer, text, static_cast<int32>(units + 1), true);
    _length = static_cast<int32>(units);
    return noError();
}

QvResult QvString::assignUTF8(const char* text, int32 byteCount)
{
    if (text == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // When the buffer is known to hold the result (a text never has more units than
    // bytes, and the bound is exact for well-formed text), it needs no growing and
    // one pass converts and counts.
    if (byteCount >= 0 && (static_cast<uint32>(byteCount) < _capacity ||
                           QvTextConversion::utf16LengthBoundOfUTF8(text, static_cast<uint32>(byteCount)) < _capacity)) {
        // Converts with the capacity as the bound; the - 1 drops the terminator from the count the
        // conversion returns.
        const int32 units = QvTextConversion::utf8ToUTF16Bounded(_buffer, static_cast<int32>(_capacity), text, byteCount,
                                                                 true) - 1;
        _length = units;
        return noError();
    }
    // Otherwise, including byteCount -1 for a zero-terminated text, the exact length is measured
    // and the buffer grown to fit.
    const uint32 units = static_cast<uint32>(QvTextConversion::utf16LengthOfUTF8(text, byteCount, false));
    QvChar* buffer = getBufferForOverwrite(units + 1);
    if (_capacity < units + 1) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    QvTextConversion::utf8ToUTF16Bounded(buffer, static_cast<int32>(units + 1), text, byteCount, true);
    _length = static_cast<int32>(units);
    return noError();
}

QvResult QvString::toUTF8(char* buffer, uint32 bufferSize, uint32* byteCount, bool terminate) const
{
    const int32 length = static_cast<int32>(getLength());
    // With a buffer, the text is converted into at most bufferSize bytes, the count written goes
    // to byteCount and success is returned.
    if (buffer != nullptr && bufferSize > 0) {
        const int32 size = static_cast<int32>(std::min<uint32>(bufferSize, INT32_MAX));
        const int32 written = QvTextConversion::utf16ToUTF8Bounded(buffer, size, _buffer, length, terminate);
        if (byteCount != nullptr) *byteCount = static_cast<uint32>(written);
        return noError();
    }
    // Without a buffer, the size needed, with terminate passed on, is stored in byteCount and
    // eNoMemory is returned.
    if (byteCount == nullptr) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    *byteCount = utf8Length(terminate);
    return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
}

uint32 QvString::utf8Length(bool terminate) const
{
    return static_cast<uint32>(
        QvTextConversion::utf8LengthOfUTF16Bounded(_buffer, static_cast<int32>(getLength()), terminate));
}

// --- Buffers

bool QvString::_replaceWithFormatted(const QvChar* text, uint32 length)
{
    // The capacity follows the growth rule as if the output had been written in place.
    if (length >= _capacity) {
        // Sized as if the text had been written in place: a 100-character output on capacity 48
        // gives grownCapacity(101) = 144. The old text is not copied, as it is being replaced.
        const uint32 capacity = grownCapacity(std::min(length + 1, kMaxLength));
        QvChar* buffer = _allocate(capacity);
        if (buffer == nullptr) return false;
        _releaseBuffer(_buffer, _capacity);
        _buffer = buffer;
        _capacity = capacity;
    }
    std::memcpy(_buffer, text, std::size_t{length} * sizeof(QvChar));
    _buffer[length] = 0;
    _length = static_cast<int32>(length);
    return true;
}

bool QvString::_isInOwnBuffer(const QvChar* text) const
{
    // std::less orders pointers into unrelated arrays too.
    const std::less<const QvChar*> before;
    // True for any pointer in [_buffer, _buffer + _capacity), which covers the inline character
    // too.
    return !before(text, _buffer) && before(text, _buffer + _capacity);
}

bool QvString::_growFor(uint32 newLength)
{
    const uint32 length = getLength();
    const uint32 capacity = grownCapacity(newLength);
    QvChar* buffer = _allocate(capacity);
    if (buffer == nullptr) return false;
    // Only the text and a terminator are copied; the slots after them hold whatever the allocator
    // returned.
    std::memcpy(buffer, _buffer, length * sizeof(QvChar));
    buffer[length] = 0;
    _releaseBuffer(_buffer, _capacity);
    _buffer = buffer;
    _capacity = capacity;
    return true;
}

QvChar* QvString::_allocate(uint32 characters)
{
    return static_cast<QvChar*>(qvAllocate(_allocator, std::size_t{characters} * sizeof(QvChar)));
}

void QvString::_releaseBuffer(QvChar* buffer, uint32 capacity)
{
    // The inline character is never freed, only reset to 0.
    if (buffer == &_inlineCharacter) {
        _inlineCharacter = 0;
        return;
    }
    // A secure string wipes the whole capacity, not just the text, before freeing.
    if (_secure) secureZero(buffer, std::size_t{capacity} * sizeof(QvChar));
    qvFree(_allocator, buffer);
}

void QvString::_cleanup()
{
    _releaseBuffer(_buffer, _capacity);
    // Back to the one-slot inline buffer: an empty string with no allocation.
    _buffer = &_inlineCharacter;
    _capacity = 1;
    _length = 0;
}
