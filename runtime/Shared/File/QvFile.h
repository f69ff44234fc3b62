#pragma once
// A file handle with open flags, reads, writes, text writing with line-end
// conversion, and static file helpers (exists, size, attributes, times, move,
// delete, temporary and rotating names).
//
// Member operations other than open and close need an open file, else
// ePreconditionFailed. Failures of the system calls carry the Win32 error with
// the call's name ("CreateFile()", "ReadFile()", ...). A QvFile has identity:
// copying is deleted.

#include <string>
#include <vector>

#include "platform/file/FileHandle.h"
#include "runtime/Shared/Code/QvResult.h"

class QvNativeFilePath;
class QvString;

class QvFile
{
public:
    // Access bits of open.
    static constexpr uint32 kAccessRead = 0x1;
    static constexpr uint32 kAccessWrite = 0x2;
    // Share bits of open: accepted and ignored, POSIX has no share locks.
    static constexpr uint32 kShareRead = 0x1;
    static constexpr uint32 kShareWrite = 0x2;
    // Creation values of open; any other value opens or creates (kOpenAlways).
    static constexpr uint32 kCreateNew = 1;
    static constexpr uint32 kCreateAlways = 2;
    static constexpr uint32 kOpenExisting = 3;
    static constexpr uint32 kOpenAlways = 4;
    // Attribute bits (getAttributes; as open flags they describe a new file).
    static constexpr uint32 kAttributeNormal = 0x1;
    static constexpr uint32 kAttributeArchive = 0x2;
    static constexpr uint32 kAttributeCompressed = 0x4;
    static constexpr uint32 kAttributeDirectory = 0x8;
    static constexpr uint32 kAttributeEncrypted = 0x10;
    static constexpr uint32 kAttributeHidden = 0x20;
    static constexpr uint32 kAttributeReadOnly = 0x40;
    static constexpr uint32 kAttributeSystem = 0x80;
    static constexpr uint32 kAttributeTemporary = 0x100;
    // A symbolic link, as getAttributesNoFollow reports it.
    static constexpr uint32 kAttributeReparsePoint = 0x2000;
    // Further open flags.
    static constexpr uint32 kFlagSequentialScan = 0x200;
    static constexpr uint32 kFlagTextMode = 0x400;
    static constexpr uint32 kFlagWriteThrough = 0x800;
    // A symbolic link as the last part of the path is refused ("CreateFile()"
    // fails with Win32 error 1921, eSomeError), so that a link planted in place of
    // the file cannot redirect a write; nothing is created or truncated.
    static constexpr uint32 kFlagNoFollow = 0x1000;
    // Only a regular file is opened: a FIFO, socket or device is refused (eNoAccess)
    // and never blocks the open.
    static constexpr uint32 kFlagRegularFileOnly = 0x4000;
    // Seek origins; any other value seeks from the start.
    static constexpr int32 kSeekBegin = 0;
    static constexpr int32 kSeekCurrent = 1;
    static constexpr int32 kSeekEnd = 2;

    QvFile() = default;
    // Closes the file; a failure is logged at level 3.
    ~QvFile();
    QvFile(const QvFile&) = delete;
    QvFile& operator=(const QvFile&) = delete;

    // Opens or creates the file. kAttributeDirectory opens a folder (for its times
    // and size), kAttributeReadOnly creates a file that others may not write,
    // kFlagTextMode makes writeString write CR LF line ends. ePreconditionFailed when
    // this file is open already or the path is empty; kCreateNew on an existing name
    // gives eExists, a missing file eNotFound.
    QvResult open(const QvString& path, uint32 access, uint32 creation, uint32 flags = 0,
                  uint32 share = kShareRead | kShareWrite);
    // The same for a path in its native bytes (a found name that is not UTF-8).
    QvResult open(const QvNativeFilePath& path, uint32 access, uint32 creation, uint32 flags = 0,
                  uint32 share = kShareRead | kShareWrite);
    // Closing a closed file succeeds.
    QvResult close();
    // eYes or eNo.
    QvResult isOpen() const;

    // Reads up to count bytes (eBadParameter for 0 or a null buffer); endOfFile is
    // set when fewer bytes came than asked for.
    QvResult read(void* buffer, uint32 count, bool* endOfFile = nullptr, uint32* bytesRead = nullptr);
    // Writes all bytes, or fails with those written so far in bytesWritten.
    QvResult write(const void* data, uint32 count, uint32* bytesWritten = nullptr);
    // Writes the text as UTF-8. In text mode every CR, LF and CR LF becomes CR LF, and
    // the line end, when asked for, is CR LF; otherwise it is LF.
    QvResult writeString(const QvString& text, bool appendLineEnd = false);
    // Writes each text with a line end, the same bytes as writeString (text, true)
    // for each in turn, but gathered into few writes. The first failure ends it.
    QvResult writeLines(const std::vector<QvString>& lines);
    QvResult flush();
    QvResult getPosition(int64& position);
    QvResult seek(int64 offset, int32 origin);
    // The file ends at size; the position is left there.
    QvResult setEndOfFile(int64 size);

    // eYes when a file or folder of exactly this name exists, else eNo.
    // ePreconditionFailed for an empty path.
    static QvResult exists(const QvString& path);
    static QvResult exists(const QvNativeFilePath& path);
    static QvResult getSize(const QvString& path, int64& size);
    // The attribute bits above; kAttributeNormal alone when there is no other.
    // A symbolic link is followed.
    static QvResult getAttributes(const QvString& path, uint32& attributes);
    // The same for the entry itself: a symbolic link as the last component is not
    // followed and answers kAttributeReparsePoint (never kAttributeDirectory).
    static QvResult getAttributesNoFollow(const QvString& path, uint32& attributes);
    static QvResult getAttributesNoFollow(const QvNativeFilePath& path, uint32& attributes);
    // eYes when the entry itself belongs to the current user, else eNo; a symbolic
    // link as the last component is not followed (the link's own owner counts).
    static QvResult isOwnedByCurrentUserNoFollow(const QvString& path);
    // FILETIME values (100-ns units since 1601-01-01 UTC); each out may be null.
    static QvResult getTimes(const QvString& path, uint64* creation, uint64* lastAccess, uint64* lastWrite);
    static QvResult getTimes(const QvNativeFilePath& path, uint64* creation, uint64* lastAccess, uint64* lastWrite);
    // Creates a new empty file "<prefix, 3 characters><8 hex digits>.TMP" in the
    // folder (exclusively, mode 0600) and answers its path. The file stays as the
    // name's reservation: open it with kOpenExisting, kOpenAlways or kCreateAlways.
    // eBadParameter for an empty folder or a prefix with "/".
    static QvResult getTempFileName(const QvString& folder, const QvString& prefix, QvString& out);
    // The same as getTempFileName: a name is never handed out without its file.
    static QvResult getUniqueName(const QvString& folder, const QvString& prefix, QvString& out);
    // Renames a file or folder (a file also across file systems); an existing
    // destination is never replaced (eExists).
    static QvResult move(const QvString& from, const QvString& to);
    // Renames a file over an existing one in one step: the destination name holds
    // the old or the new file at every moment. Both must lie on one file system;
    // a link at the destination is replaced, not followed.
    static QvResult replace(const QvString& from, const QvString& to);
    static QvResult remove(const QvString& path);
    // Chooses the name of a rotating file set: pattern holds exactly one integer
    // conversion (such as "%02u"; "%%" is a literal "%", anything else eBadParameter).
    // The first index from 0 to highest whose file does not exist is chosen. When
    // all exist: with deleteNext the file of 0 is deleted and 0 chosen, else eTooMany.
    // With deleteNext the file of the following index (wrapping to 0 after highest)
    // is deleted too, so that one gap always stays ahead of the newest file.
    static QvResult getRotatingFileName(const QvString& pattern, int32 highest, bool deleteNext, QvString& out);

private:
    QvResult _writeBytes(const std::string& bytes);

    platform::file::FileHandle _handle;
    bool _textMode = false;
};
