#pragma once
// How a Zipper writes one archive: the limits of the zip format without ZIP64,
// and a seam through which tests make the zip file's writes fail.

#include <optional>

#include "runtime/Shared/Code/QvTypes.h"

// The entry count and a name's length are 16-bit fields, sizes and offsets
// 32-bit fields: an archive that passed them would be corrupt, so the writer
// refuses the entry instead. Tests lower the limits to reach them with small files.
struct ZipLimits
{
    uint32 maxEntries = 0xFFFF;
    uint64 maxFieldValue = 0xFFFFFFFFu;
    uint32 maxNameBytes = 0xFFFF;
};

struct ZipSettings
{
    ZipLimits limits;
    // Set (tests only): the first write to the zip file that would reach past
    // this offset writes only the bytes below it and fails with eDiskFull, as a
    // full disk would; later writes work again.
    std::optional<uint64> failOneWriteAt;
};
