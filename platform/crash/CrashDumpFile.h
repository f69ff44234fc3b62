#pragma once
// The file a crash dump is written to: the stand-in for a file created for reading
// and writing with delete-on-close, then read back through a file mapping. The
// name is removed from its folder right after the file is made, so no dump file
// is left behind however the process ends; the data lives until the object goes.
// Each call answers 0 or the Win32 error that Windows would leave.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/crash/ExceptionRecord.h"
#include "platform/win32/Win32ErrorCodes.h"

namespace platform::crash {

class CrashDumpFile
{
public:
    CrashDumpFile() = default;
    ~CrashDumpFile();
    CrashDumpFile(const CrashDumpFile&) = delete;
    CrashDumpFile& operator=(const CrashDumpFile&) = delete;

    // Creates the file anew, owner-only, then removes its name; a file already
    // under the name is removed as well. A missing folder gives
    // ERROR_PATH_NOT_FOUND (3). Replaces a file held before.
    win32::Win32Error create(const std::string& path);

    // writeCrashDump (CrashDumpWriter.h) into the file; ERROR_INVALID_HANDLE (6)
    // before create.
    win32::Win32Error writeDump(const ExceptionPointers* pointers);

    // The bytes written so far.
    win32::Win32Error getSize(std::uint64_t& size) const;

    // Maps the whole file for reading and writing; the bytes stay valid until the
    // object goes. An empty file gives ERROR_FILE_INVALID (1006), as mapping an
    // empty file does on Windows.
    win32::Win32Error map(std::uint8_t*& data, std::size_t& size);

private:
    void _release();

    int _descriptor = -1;
    void* _mapping = nullptr;
    std::size_t _mappingSize = 0;
};

} // namespace platform::crash
