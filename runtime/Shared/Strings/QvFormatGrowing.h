#pragma once
// The growing formatter's loop over any buffer holder type. With a final holder
// class its buffer calls are direct (QvWideFormatScratch); QvCRTStrings::
// formatGrowing runs it over the IFormatBufferHolder interface. A holder with
// setZeroUnitWritten(bool) learns whether "%c" or "%C" wrote a zero unit.

#include <algorithm>
#include <cstdarg>
#include <cstddef>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvPrintfEngine.h"

namespace QvCRTStrings {

// Formats into holder.getBuffer(size) with size = firstSize, then the whole
// length + 1, never above sizeLimit: eNoError, eTruncated at the limit, or
// eNoMemory when the holder has no buffer. The caller checks the parameters.
template <typename Holder>
int32 formatGrowingInto(Holder& holder, uint32 firstSize, uint32 sizeLimit, const QvChar* format, va_list args)
{
    // A first size above the limit would let a text past the limit through.
    uint32 size = std::min(firstSize, sizeLimit);
    for (;;) {
        QvChar* buffer = holder.getBuffer(size);
        if (buffer == nullptr) {
            holder.setFinalLength(0);
            return QvError::eNoMemory;
        }
        // The engine reads a copy of args, which stays whole for another attempt.
        const QvPrintfEngine::Outcome outcome = QvPrintfEngine::formatWithOutcome(buffer, size, format, args);
        const std::size_t length = outcome.length;
        if constexpr (requires { holder.setZeroUnitWritten(true); }) {
            holder.setZeroUnitWritten(outcome.zeroUnitWritten);
        }

        if (length < size) {
            buffer[length] = 0;
            holder.setFinalLength(static_cast<uint32>(length));
            return QvError::eNoError;
        }
        if (size == sizeLimit) {
            buffer[size - 1] = 0;
            holder.setFinalLength(size - 1);
            return QvStatus::eTruncated;
        }
        // The engine always reports the whole length, so one more attempt fits it.
        size = static_cast<uint32>(std::min<uint64>(static_cast<uint64>(length) + 1, sizeLimit));
    }
}

} // namespace QvCRTStrings
