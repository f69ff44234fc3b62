/*
 * Reads a file's last-write time and attributes without following links, and turns them into two
 * zip fields: the MS-DOS date and time in local time, and the external attributes. The fields
 * start at zero and read sets them only after both file calls succeed. The two static converters
 * work on raw values and need no read.
 */
#include "wizard/lib/Zip/FileInfo.h"

#include <time.h>

#include "platform/file/FileTime.h"
#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/File/QvNativeFilePath.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// MS-DOS date and time of the earliest and the latest moment the fields hold.
constexpr uint32 kEarliestDosDateTime = (uint32{(0u << 9) | (1u << 5) | 1u} << 16) | 0u;
// The time part stores seconds halved, so 29 stands for 58 seconds, and the year field 127 is 1980
// + 127 = 2107.
constexpr uint32 kLatestDosDateTime = (uint32{(127u << 9) | (12u << 5) | 31u} << 16) | ((23u << 11) | (59u << 5) | 29u);

constexpr int64 kFileTimeUnitsPerSecond = 10000000;

struct AttributeBits
{
    uint32 fileBit;
    uint32 dosBit;
};
// QvFile's own bit values differ from the DOS ones: translated, never copied.
constexpr AttributeBits kDosBitsOf[] = {
    {QvFile::kAttributeReadOnly, 0x1},     {QvFile::kAttributeHidden, 0x2},      {QvFile::kAttributeSystem, 0x4},
    {QvFile::kAttributeArchive, 0x20},     {QvFile::kAttributeTemporary, 0x100}, {QvFile::kAttributeCompressed, 0x800},
    {QvFile::kAttributeEncrypted, 0x4000},
};
constexpr uint32 kDosNormal = 0x80;
// S_IFREG | 0600: the report holds logs, readable by their owner only.
constexpr uint32 kUnixFileMode = 0100600;

} // namespace

uint32 FileInfo::dosDateTimeOf(uint64 fileTime)
{
    // Integer division drops the sub-second part before the epoch shift, so 12.9 seconds become
    // 12.
    const int64 unixSeconds =
        static_cast<int64>(fileTime / kFileTimeUnitsPerSecond) - platform::file::kSecondsFrom1601To1970;
    const auto seconds = static_cast<time_t>(unixSeconds);
    struct tm local {};
    // When localtime_r cannot convert the moment, the sign of the Unix time decides which end of
    // the range it clamps to.
    if (localtime_r(&seconds, &local) == nullptr) return unixSeconds < 0 ? kEarliestDosDateTime : kLatestDosDateTime;
    const int64 year = int64{local.tm_year} + 1900;
    if (year < 1980) return kEarliestDosDateTime;
    if (year > 2107) return kLatestDosDateTime;
    // tm_mon counts from 0, hence the + 1. Years outside 1980..2107 were clamped above, so the
    // 7-bit year field cannot wrap.
    const auto date = static_cast<uint32>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Seconds are halved and rounded down. For example, 14:05:37 gives 14 x 2048 + 5 x 32 + 18 =
    // 28672 + 160 + 18 = 28850.
    const auto time = static_cast<uint32>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return (date << 16) | time;
}

uint32 FileInfo::externalAttributesOf(uint32 fileAttributes)
{
    uint32 dosBits = 0;
    for (const AttributeBits& bits : kDosBitsOf) {
        // QvFile bits with no row in the table, such as the directory bit, are dropped.
        if ((fileAttributes & bits.fileBit) != 0) dosBits |= bits.dosBit;
    }
    // For example, read-only plus archive gives DOS bits 0x21, so the result is (0100600 << 16) |
    // 0x21.
    return (kUnixFileMode << 16) | (dosBits != 0 ? dosBits : kDosNormal);
}

QvResult FileInfo::read(const QvNativeFilePath& path)
{
    uint32 attributes = 0;
    const QvResult attributesRead = QvFile::getAttributesNoFollow(path, attributes);
    if (attributesRead.failed()) return QvResult::errorReturned(attributesRead, QV_LOCATION);
    if ((attributes & (QvFile::kAttributeReparsePoint | QvFile::kAttributeDirectory)) != 0)
        return QvResult::errorReturned(
            QvResult(QvError::eBadFormat, u"'%s' is no regular file", path.text().getText()), QV_LOCATION);
    uint64 lastWrite = 0;
    const QvResult timesRead = QvFile::getTimes(path, nullptr, nullptr, &lastWrite);
    if (timesRead.failed()) return QvResult::errorReturned(timesRead, QV_LOCATION);
    // The members change only here, so a failed read leaves the earlier values in place.
    _lastWriteTime = lastWrite;
    _dosDateTime = dosDateTimeOf(lastWrite);
    _externalAttributes = externalAttributesOf(attributes);
    return QvResult(QvError::eNoError);
}
