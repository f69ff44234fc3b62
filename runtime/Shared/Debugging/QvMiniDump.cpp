/*
 * Runs crash dumps one at a time on a QvDumpThread and turns a written dump into log lines.
 * compressAndLog checks the dump file's size, maps it and passes the mapped bytes to
 * compressAndLogData. That function deflates them into a new buffer, zeroes the mapped bytes and
 * passes the compressed bytes to logDumpData, which Base64-encodes them and logs them at level 6
 * in kLineLength-character lines. Every size is capped at kLargestDump so that the 32-bit casts
 * for zlib and the Base64 encoder cannot truncate it. The dump folder is a process-wide string
 * guarded by its own mutex.
 */
#include "runtime/Shared/Debugging/QvMiniDump.h"

#include <memory>
#include <mutex>
#include <new>
#include <zlib.h>

#include "platform/crash/CrashDumpFile.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvDumpThread.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Strings/QvSecureZero.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// The largest value that fits in 32 bits; the casts to uInt and uint32 below rely on sizes not
// exceeding it.
constexpr uint64 kLargestDump = 0xFFFFFFFFull;
// Reported when the dump file is empty, which the mapping step would reject.
constexpr uint32 kErrorFileInvalid = 1006; // ERROR_FILE_INVALID: an empty file cannot be mapped

// Dumps are written one at a time.
std::mutex& dumpMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex& folderMutex()
{
    static std::mutex mutex;
    return mutex;
}

QvString& configuredFolder()
{
    // Allocated and never deleted, so the string is never destroyed and remains usable from code
    // that runs during static destruction.
    static QvString* const folder = new QvString;
    return *folder;
}

// Deflates the whole dump in one call into a buffer of compressBound size, so
// that an incompressible dump fits too. Null and the zlib message on failure.
std::unique_ptr<uint8[]> compressDump(const uint8* data, std::size_t size, std::size_t& compressedSize,
                                      const char*& errorMessage)
{
    compressedSize = 0;
    errorMessage = "<unknown>";
    if (size > kLargestDump) return nullptr;
    z_stream stream{};
    // A value-initialised stream leaves the allocators null, so zlib uses its defaults; 9 is the
    // best-compression level.
    int status = deflateInit(&stream, 9);
    if (status != Z_OK) {
        if (stream.msg != nullptr) errorMessage = stream.msg;
        return nullptr;
    }
    // compressBound is the worst-case output size, so a single Z_FINISH call has room to reach
    // Z_STREAM_END even for incompressible data.
    const uLong bound = compressBound(static_cast<uLong>(size));
    std::unique_ptr<uint8[]> output(new (std::nothrow) uint8[bound]);
    if (output == nullptr) {
        errorMessage = zError(Z_MEM_ERROR);
        deflateEnd(&stream);
        return nullptr;
    }
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = output.get();
    stream.avail_out = static_cast<uInt>(bound);
    status = deflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END) {
        if (stream.msg != nullptr) errorMessage = stream.msg;
        deflateEnd(&stream);
        return nullptr;
    }
    // total_out is the compressed length, because the stream started at the beginning of the
    // buffer.
    compressedSize = stream.total_out;
    deflateEnd(&stream);
    return output;
}

} // namespace

int32 QvMiniDump::createDump(const QvExceptionPointers* pointers, uint32 waitMs)
{
    // A second caller blocks here until the first dump returns, including when it returns on
    // time-out.
    std::lock_guard lock(dumpMutex());
    QvCompactString threadLogName;
    QvDebug::getThreadLogName(threadLogName);
    std::shared_ptr<QvDumpThread> thread;
    try {
        thread = std::make_shared<QvDumpThread>(pointers, threadLogName);
    } catch (const std::bad_alloc&) {
        // Failing to allocate the dump thread gives 0, like any other failure.
        return 0;
    }
    if (!thread->start()) return 0;
    // On time-out the dump thread keeps its own reference and finishes by itself.
    if (!thread->waitForEnd(waitMs)) return 0;
    return thread->getResult();
}

int32 QvMiniDump::setFolder(const QvChar* folder)
{
    std::lock_guard lock(folderMutex());
    // Null and "" both clear the setting.
    if (folder == nullptr || folder[0] == 0) {
        QvDebug::logMessage(0, u"QvMiniDump::setFolder()", nullptr, u": (empty)");
        configuredFolder().clear();
    } else {
        QvDebug::logMessage(0, u"QvMiniDump::setFolder()", nullptr, u": %s", folder);
        configuredFolder() = folder;
    }
    return QvError::eNoError;
}

QvString QvMiniDump::getFolder()
{
    std::lock_guard lock(folderMutex());
    return configuredFolder();
}

int32 QvMiniDump::compressAndLog(platform::crash::CrashDumpFile& file)
{
    uint64 size = 0;
    const uint32 sizeError = file.getSize(size);
    // A size error and an oversized file share one message; the logged error is 0 when only the
    // size is too large.
    if (sizeError != 0 || size > kLargestDump) {
        QvDebug::logMessage(6, nullptr, nullptr, u"File size is too big or invalid. Last error = %d",
                            static_cast<int32>(sizeError));
        return 0;
    }
    // An empty file is refused before mapping and logged with the error code that a mapping
    // attempt would give.
    if (size == 0) {
        QvDebug::logMessage(6, nullptr, nullptr, u"Crash dump creation failed to create file mapping. Last error = %d",
                            static_cast<int32>(kErrorFileInvalid));
        return 0;
    }
    uint8* data = nullptr;
    std::size_t mappedSize = 0;
    if (const uint32 mapError = file.map(data, mappedSize); mapError != 0) {
        QvDebug::logMessage(6, nullptr, nullptr,
                            u"Crash dump creation failed to create a map view of file. Last error = %d",
                            static_cast<int32>(mapError));
        return 0;
    }
    // mappedSize, not the file size, bounds what is compressed and zeroed.
    return compressAndLogData(data, mappedSize);
}

int32 QvMiniDump::compressAndLogData(uint8* data, std::size_t size)
{
    std::size_t compressedSize = 0;
    const char* errorMessage = nullptr;
    const std::unique_ptr<uint8[]> compressed = compressDump(data, size, compressedSize, errorMessage);
    // The dump holds the crashed thread's stack: it does not stay in the file's pages.
    if (data != nullptr) secureZero(data, size);
    if (compressed == nullptr) {
        QvDebug::logMessage(6, nullptr, nullptr, u"Crash dump compression error: \"%hs\"", errorMessage);
        return 0;
    }
    const int32 logged = logDumpData(compressed.get(), compressedSize);
    if (logged == 0) {
        QvDebug::logMessage(6, nullptr, nullptr, u"Failed to log compressed crash dump data. Last error = %d", 0);
    }
    return logged;
}

int32 QvMiniDump::logDumpData(const uint8* bytes, std::size_t length)
{
    if (bytes == nullptr || length == 0) {
        QvDebug::logMessage(6, nullptr, nullptr, u"Crash dump size is zero.");
        return 0;
    }
    // Protects the uint32 cast passed to the encoder.
    if (length > kLargestDump) return 0;
    QvString text;
    if (QvBase64::encode(text, bytes, static_cast<uint32>(length), 0).failed()) return 0;
    const uint32 characters = text.getLength();
    QvDebug::logMessage(6, nullptr, nullptr, u"MDUMP BEGIN %d", static_cast<int32>(characters));
    // One extra element holds the terminator of a full 900-character line.
    QvChar line[kLineLength + 1];
    // For example, 2000 characters give lines of 900, 900 and 200.
    for (uint32 offset = 0; offset < characters; offset += kLineLength) {
        const uint32 count = characters - offset < kLineLength ? characters - offset : kLineLength;
        for (uint32 index = 0; index < count; ++index) line[index] = text.getText()[offset + index];
        line[count] = 0;
        QvDebug::logMessage(6, nullptr, nullptr, u"MDUMP=%s", line);
    }
    QvDebug::logMessage(6, nullptr, nullptr, u"MDUMP END");
    return 1;
}
