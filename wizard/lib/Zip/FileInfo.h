#pragma once
// What the zip records of one source file say about it besides its bytes: the
// last-write time as MS-DOS time and date, and the external attributes.

#include "runtime/Shared/Code/QvResult.h"

class QvNativeFilePath;

class FileInfo
{
public:
    // The last-write time and the attributes of the file, read without
    // following a symbolic link: a link is refused (eBadFormat). Failures of
    // the file calls are answered with context.
    QvResult read(const QvNativeFilePath& path);

    // FILETIME of the last write (100 ns units since 1601, UTC).
    uint64 getLastWriteTime() const { return _lastWriteTime; }
    uint16 getDosTime() const { return static_cast<uint16>(_dosDateTime); }
    uint16 getDosDate() const { return static_cast<uint16>(_dosDateTime >> 16); }
    uint32 getExternalAttributes() const { return _externalAttributes; }

    // The MS-DOS date (high 16 bits) and time (low 16 bits) of a FILETIME in
    // local time: time = hours x 2048 + minutes x 32 + seconds / 2, date =
    // (year - 1980) x 512 + month x 32 + day. Times before 1 January 1980
    // 00:00:00 give that time, times after 31 December 2107 23:59:58 that time.
    static uint32 dosDateTimeOf(uint64 fileTime);
    // The external attributes of a file with QvFile's attribute bits: the Unix
    // mode 0100600 in the upper 16 bits (readers that extract on Unix take the
    // mode from there) and the DOS bits below (read-only 0x1, hidden 0x2,
    // system 0x4, archive 0x20, temporary 0x100, compressed 0x800, encrypted
    // 0x4000; normal 0x80 when there is none of these).
    static uint32 externalAttributesOf(uint32 fileAttributes);

private:
    uint64 _lastWriteTime = 0;
    uint32 _dosDateTime = 0;
    uint32 _externalAttributes = 0;
};
