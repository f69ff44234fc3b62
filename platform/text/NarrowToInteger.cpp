#include "platform/text/NarrowToInteger.h"

#include <string>

#include "platform/text/WideToInteger.h"

namespace platform::text {

std::int32_t narrowToInt32(const char* text, const char** end, int radix, bool* outOfRange)
{
    if (end != nullptr) *end = text;
    if (outOfRange != nullptr) *outOfRange = false;
    if (text == nullptr) return 0;

    // One UTF-16 unit per byte keeps offsets aligned; bytes above 0x7F become
    // units that are neither space nor digit, so they end a number as they should.
    std::u16string wide;
    for (const char* cursor = text; *cursor != '\0'; ++cursor) wide.push_back(static_cast<unsigned char>(*cursor));
    const char16_t* wideEnd = nullptr;
    const std::int32_t value = wideToInt32(wide.c_str(), &wideEnd, radix, outOfRange);
    if (end != nullptr) *end = text + (wideEnd - wide.c_str());
    return value;
}

} // namespace platform::text
