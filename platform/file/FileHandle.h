#pragma once
// A file handle of the Win32 file API (CreateFileW, ReadFile, WriteFile,
// SetFilePointerEx, SetEndOfFile, FlushFileBuffers, GetFileSize, CloseHandle)
// over a POSIX descriptor. Sole owner of the descriptor, closed on destruction;
// move-only. Every call answers 0 or the Win32 error that Windows would leave.

#include <cstdint>
#include <string>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // CreateFileW. Access: kGenericRead and/or kGenericWrite, or 0 for no data
    // access. Share bits are ignored. Creation: kCreateNew (O_CREAT | O_EXCL,
    // an existing name gives ERROR_FILE_EXISTS 80), kCreateAlways (O_CREAT |
    // O_TRUNC), kOpenExisting, kOpenAlways (O_CREAT), kTruncateExisting
    // (O_TRUNC); another value gives ERROR_INVALID_PARAMETER (87). Flags and
    // attributes: kFileAttributeReadOnly creates the file without write
    // permission (this handle may still write), kFileFlagWriteThrough writes
    // synchronously (O_DSYNC), kFileFlagSequentialScan advises sequential reads,
    // kFileFlagOpenReparsePoint refuses a symbolic link as the last part of the
    // path (ERROR_CANT_RESOLVE_FILENAME 1921; nothing is created or truncated),
    // kFileFlagRegularFileOnly refuses anything but a regular file
    // (ERROR_ACCESS_DENIED; opened with O_NONBLOCK, so a FIFO without a writer
    // never blocks the call), and only kFileFlagBackupSemantics opens a folder
    // (else ERROR_ACCESS_DENIED);
    // other attributes have no POSIX meaning and are ignored. The descriptor is
    // close-on-exec. On success the handle replaces what `handle` held.
    static win32::Win32Error create(const std::string& path, std::uint32_t access, std::uint32_t share,
                                    std::uint32_t creation, std::uint32_t flagsAndAttributes,
                                    FileHandle& handle);

    bool isValid() const { return _descriptor >= 0; }

    // ReadFile: reads until count bytes or the end of the file; fewer bytes
    // than asked mean the end was reached. A handle without read access gives
    // ERROR_ACCESS_DENIED (5).
    win32::Win32Error read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead);
    // WriteFile: writes all bytes, or reports the error with the bytes written
    // so far. A handle without write access gives ERROR_ACCESS_DENIED (5).
    win32::Win32Error write(const void* data, std::uint32_t count, std::uint32_t& bytesWritten);
    // SetFilePointerEx with kFileBegin, kFileCurrent or kFileEnd (another origin:
    // 87); a position before the start gives ERROR_NEGATIVE_SEEK (131). The new
    // position is stored when asked for.
    win32::Win32Error setPointer(std::int64_t distance, std::uint32_t origin, std::int64_t* newPosition);
    // SetEndOfFile: the file ends at the current position. Needs write access.
    win32::Win32Error setEndOfFile();
    // FlushFileBuffers (fsync). Needs write access.
    win32::Win32Error flush();
    win32::Win32Error getSize(std::uint64_t& size) const;
    // CloseHandle. The handle is invalid afterwards in every case; an invalid
    // handle gives ERROR_INVALID_HANDLE (6).
    win32::Win32Error close();

private:
    void _closeQuietly();

    int _descriptor = -1;
    bool _canRead = false;
    bool _canWrite = false;
};

}  // namespace platform::file
