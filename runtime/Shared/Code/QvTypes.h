#pragma once
// Fixed-size number types and the UTF-16 character type used throughout the runtime.

#include <cstddef>
#include <cstdint>

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using real64 = double;

// Wide texts are UTF-16 on every platform (wchar_t is 32-bit on Linux).
using QvChar = char16_t;
