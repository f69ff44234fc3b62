#include "runtime/Shared/Strings/QvFormatScratch.h"

#include "runtime/Shared/Strings/QvFormatGrowing.h"

int32 QvWideFormatScratch::format(uint32 sizeLimit, const QvChar* format, va_list args)
{
    if (sizeLimit == 0 || format == nullptr) return QvError::eBadParameter;
    // This class is final: the loop calls getBuffer and setFinalLength directly.
    return QvCRTStrings::formatGrowingInto(*this, kFirstSize, sizeLimit, format, args);
}
