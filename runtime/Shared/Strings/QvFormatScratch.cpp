#include "runtime/Shared/Strings/QvFormatScratch.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvPrintfEngine.h"

int32 QvWideFormatScratch::format(uint32 sizeLimit, const QvChar* format, va_list args)
{
    if (sizeLimit == 0 || format == nullptr)
        return QvCRTStrings::formatGrowing(this, kFirstSize, sizeLimit, format, args);
    const uint32 size = std::min(kFirstSize, sizeLimit);
    QvChar* buffer = getBuffer(size);
    va_list attemptArgs;
    va_copy(attemptArgs, args);
    const std::size_t length = QvPrintfEngine::format(buffer, size, format, attemptArgs);
    va_end(attemptArgs);
    if (length < size) {
        buffer[length] = 0;
        _length = static_cast<uint32>(length);
        return QvError::eNoError;
    }
    if (size == sizeLimit) {
        buffer[size - 1] = 0;
        _length = size - 1;
        return QvStatus::eTruncated;
    }
    // The engine measured the whole output: the growing path's next attempt fits it.
    return QvCRTStrings::formatGrowing(this, static_cast<uint32>(std::min<uint64>(uint64{length} + 1, sizeLimit)),
                                       sizeLimit, format, args);
}
