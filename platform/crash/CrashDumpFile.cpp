/*
 * Owns a file descriptor for a crash dump and an optional shared read-write mapping of it. create
 * opens a fresh file, writeDump has writeCrashDump fill it, and getSize and map read it back.
 * _release undoes both, and create calls it first so that the object can be reused.
 */
#include "platform/crash/CrashDumpFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crash/CrashDumpWriter.h"
#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::crash {
namespace {

constexpr win32::Win32Error kErrorFileInvalid = 1006; // ERROR_FILE_INVALID

} // namespace

CrashDumpFile::~CrashDumpFile()
{
    _release();
}

void CrashDumpFile::_release()
{
    if (_mapping != nullptr) ::munmap(_mapping, _mappingSize);
    _mapping = nullptr;
    _mappingSize = 0;
    if (_descriptor >= 0) ::close(_descriptor);
    _descriptor = -1;
}

win32::Win32Error CrashDumpFile::create(const std::string& path)
{
    _release();
    // The data goes into a file of its own, exclusively made beside the name: two
    // processes that crash at once and pick the same rotating name must never
    // share (and truncate) one file, nor fail because the other removed the name.
    std::string unique = path + ".XXXXXX";
    // mkostemp replaces the six X characters to make a new name and opens the file exclusively;
    // O_CLOEXEC keeps the descriptor from child processes.
    const int descriptor = ::mkostemp(unique.data(), O_CLOEXEC);
    if (descriptor < 0) return win32::win32ErrorFromErrno(errno);
    // A name that is already gone (ENOENT) is not an error; any other failure closes the new
    // descriptor so that none leaks.
    for (const std::string& name : {unique, path}) {
        if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            ::close(descriptor);
            return win32::win32ErrorFromErrno(error);
        }
    }
    _descriptor = descriptor;
    return win32::kErrorSuccess;
}

win32::Win32Error CrashDumpFile::writeDump(const ExceptionPointers* pointers)
{
    if (_descriptor < 0) return win32::kErrorInvalidHandle;
    return static_cast<win32::Win32Error>(writeCrashDump(_descriptor, pointers));
}

win32::Win32Error CrashDumpFile::getSize(std::uint64_t& size) const
{
    size = 0;
    if (_descriptor < 0) return win32::kErrorInvalidHandle;
    struct stat status {};
    if (::fstat(_descriptor, &status) != 0) return win32::win32ErrorFromErrno(errno);
    size = static_cast<std::uint64_t>(status.st_size);
    return win32::kErrorSuccess;
}

win32::Win32Error CrashDumpFile::map(std::uint8_t*& data, std::size_t& size)
{
    data = nullptr;
    size = 0;
    std::uint64_t fileSize = 0;
    if (const win32::Win32Error error = getSize(fileSize); error != win32::kErrorSuccess) return error;
    // An empty file has nothing to map, and mmap refuses a zero length.
    if (fileSize == 0) return kErrorFileInvalid;
    // Only the first call maps the file; later calls return that mapping with the size it had
    // then.
    if (_mapping == nullptr) {
        void* mapping = ::mmap(nullptr, fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, _descriptor, 0);
        if (mapping == MAP_FAILED) return win32::win32ErrorFromErrno(errno);
        _mapping = mapping;
        _mappingSize = static_cast<std::size_t>(fileSize);
    }
    data = static_cast<std::uint8_t*>(_mapping);
    size = _mappingSize;
    return win32::kErrorSuccess;
}

} // namespace platform::crash
