#pragma once
// The constants of the zip records this writer makes: signatures, versions,
// flags and record sizes.

#include "runtime/Shared/Code/QvTypes.h"

namespace ZipFormat {

inline constexpr uint32 kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32 kDataDescriptorSignature = 0x08074B50;
inline constexpr uint32 kCentralRecordSignature = 0x02014B50;
inline constexpr uint32 kEndRecordSignature = 0x06054B50;

inline constexpr uint32 kLocalHeaderSize = 30;
inline constexpr uint32 kDataDescriptorSize = 16;
inline constexpr uint32 kCentralRecordSize = 46;
inline constexpr uint32 kEndRecordSize = 22;

// Made on Unix (host 3, so readers take the Unix mode from the external
// attributes) by format version 2.0; version 2.0 is needed for deflate.
inline constexpr uint16 kVersionMadeBy = 0x0314;
inline constexpr uint16 kVersionNeeded = 20;
// Bit 3: CRC and sizes follow the data in a descriptor. Bit 11: names are UTF-8.
inline constexpr uint16 kGeneralPurposeFlags = 0x0808;
inline constexpr uint16 kMethodDeflate = 8;

} // namespace ZipFormat
