// The integer-to-text routines of QvCRTStrings.

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvContract.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace QvCRTStrings {
namespace {

// Writes the digits of `magnitude` (and "-" when negative), most significant
// first, and a terminator. eBadIndex when the text and terminator do not fit;
// the buffer then holds an empty text when it has room for one.
int32 writeNumber(uint64 magnitude, bool negative, QvChar* buffer, uint32 bufferSize, uint32 radix)
{
    if (buffer == nullptr) return QvError::eBadParameter;

    uint32 length = 0;
    bool fits = true;
    // Zero still gets its one digit.
    do {
        if (length + 1 >= bufferSize) {
            fits = false;
            break;
        }
        const auto digit = static_cast<uint32>(magnitude % radix);
        buffer[length++] = static_cast<QvChar>(digit < 10 ? u'0' + digit : u'a' + digit - 10);
        magnitude /= radix;
    } while (magnitude != 0);

    if (fits && negative) {
        if (length + 1 >= bufferSize) fits = false;
        else buffer[length++] = u'-';
    }
    if (!fits) {
        if (bufferSize > 0) buffer[0] = 0;
        return QvError::eBadIndex;
    }
    for (uint32 front = 0, back = length - 1; front < back; ++front, --back) {
        const QvChar swapped = buffer[front];
        buffer[front] = buffer[back];
        buffer[back] = swapped;
    }
    buffer[length] = 0;
    return QvError::eNoError;
}

// Negating in unsigned arithmetic keeps the most negative value exact.
uint64 magnitudeOf(int64 value)
{
    return value < 0 ? uint64{0} - static_cast<uint64>(value) : static_cast<uint64>(value);
}

} // namespace

int32 int32ToDecimal(int32 value, QvChar* buffer, uint32 bufferSize)
{
    return writeNumber(magnitudeOf(value), value < 0, buffer, bufferSize, 10);
}

int32 uint32ToDecimal(uint32 value, QvChar* buffer, uint32 bufferSize)
{
    return writeNumber(value, false, buffer, bufferSize, 10);
}

int32 int64ToDecimal(int64 value, QvChar* buffer, uint32 bufferSize)
{
    return writeNumber(magnitudeOf(value), value < 0, buffer, bufferSize, 10);
}

int32 uint64ToDecimal(uint64 value, QvChar* buffer, uint32 bufferSize)
{
    return writeNumber(value, false, buffer, bufferSize, 10);
}

int32 uint32ToRadix(uint32 value, QvChar* buffer, uint32 bufferSize, uint32 radix)
{
    QV_CONTRACT(radix >= 2 && radix <= 36);
    return writeNumber(value, false, buffer, bufferSize, radix);
}

int32 uint64ToRadix(uint64 value, QvChar* buffer, uint32 bufferSize, uint32 radix)
{
    QV_CONTRACT(radix >= 2 && radix <= 36);
    return writeNumber(value, false, buffer, bufferSize, radix);
}

} // namespace QvCRTStrings
