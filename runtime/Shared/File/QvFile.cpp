/*
 * Wraps a platform file handle in the runtime's result codes. open turns the runtime's access,
 * share, creation and flag bits into their Win32 counterparts through kAttributePairs and the
 * helpers below, and runtimeAttributesOf uses the same table to map attributes back. Reads and
 * writes go straight to the handle. writeString and writeLines convert UTF-16 text to UTF-8 in
 * bounded buffers, write CR LF line ends when open set text mode, and send every byte through
 * _writeBytes and write. The static helpers work on paths without an open handle, and
 * getRotatingFileName uses exists and remove to pick and clear names in a numbered set.
 */
#include "runtime/Shared/File/QvFile.h"

#include <string>

#include "platform/file/FileAttributes.h"
#include "platform/file/FileConstants.h"
#include "platform/file/FileOperations.h"
#include "platform/file/TemporaryNames.h"
#include "platform/win32/Win32ErrorCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/File/QvFileResults.h"
#include "runtime/Shared/File/QvNativeFilePath.h"
#include "runtime/Shared/File/QvNativePath.h"
#include "runtime/Shared/Strings/QvSecureZero.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

namespace pf = platform::file;

// The runtime's attribute bits and the Win32 attributes they stand for.
struct AttributePair
{
    uint32 runtimeBit;
    uint32 win32Bit;
};
// Each runtime bit appears once, so the table is read both ways: runtime to Win32 when opening,
// and Win32 to runtime in runtimeAttributesOf.
constexpr AttributePair kAttributePairs[] = {
    {QvFile::kAttributeArchive, pf::kFileAttributeArchive},
    {QvFile::kAttributeCompressed, pf::kFileAttributeCompressed},
    {QvFile::kAttributeDirectory, pf::kFileAttributeDirectory},
    {QvFile::kAttributeEncrypted, pf::kFileAttributeEncrypted},
    {QvFile::kAttributeHidden, pf::kFileAttributeHidden},
    {QvFile::kAttributeReadOnly, pf::kFileAttributeReadOnly},
    {QvFile::kAttributeSystem, pf::kFileAttributeSystem},
    {QvFile::kAttributeTemporary, pf::kFileAttributeTemporary},
};

uint32 win32CreationOf(uint32 creation)
{
    switch (creation) {
    case QvFile::kCreateNew: return pf::kCreateNew;
    case QvFile::kCreateAlways: return pf::kCreateAlways;
    case QvFile::kOpenExisting: return pf::kOpenExisting;
    // Any value not named above, including 0, opens the file or creates it, the same as
    // kOpenAlways.
    default: return pf::kOpenAlways;
    }
}

// Builds the flags-and-attributes word for the create call from the runtime flags; win32Creation
// only decides the attribute used when the caller named none.
uint32 win32FlagsAndAttributesOf(uint32 flags, uint32 win32Creation)
{
    uint32 result = 0;
    for (const AttributePair& pair : kAttributePairs) {
        // The folder bit is no attribute of a new file: it asks to open a folder.
        if (pair.runtimeBit != QvFile::kAttributeDirectory && (flags & pair.runtimeBit) != 0)
            result |= pair.win32Bit;
    }
    // The fallback is tested before the open flags below are added, so a flag alone still gets it.
    // For example, flags 0 with kCreateAlways give Archive, kFlagSequentialScan with kOpenExisting
    // gives Normal plus sequential scan, and kAttributeHidden alone gives just Hidden.
    if (result == 0)
        result = win32Creation == pf::kCreateAlways ? pf::kFileAttributeArchive : pf::kFileAttributeNormal;
    // The folder bit becomes backup semantics rather than an attribute, because that is the flag
    // this layer takes for opening a folder.
    if ((flags & QvFile::kAttributeDirectory) != 0) result |= pf::kFileFlagBackupSemantics;
    if ((flags & QvFile::kFlagSequentialScan) != 0) result |= pf::kFileFlagSequentialScan;
    if ((flags & QvFile::kFlagWriteThrough) != 0) result |= pf::kFileFlagWriteThrough;
    if ((flags & QvFile::kFlagNoFollow) != 0) result |= pf::kFileFlagOpenReparsePoint;
    if ((flags & QvFile::kFlagRegularFileOnly) != 0) result |= pf::kFileFlagRegularFileOnly;
    return result;
}

uint32 runtimeAttributesOf(uint32 win32Attributes)
{
    // A word that is exactly Normal answers kAttributeNormal alone. Normal combined with other
    // bits is not in the pairs, so it is dropped.
    if (win32Attributes == pf::kFileAttributeNormal) return QvFile::kAttributeNormal;
    uint32 result = 0;
    for (const AttributePair& pair : kAttributePairs) {
        if ((win32Attributes & pair.win32Bit) != 0) result |= pair.runtimeBit;
    }
    // No attribute of a new file, so not in the pairs that open uses.
    if ((win32Attributes & pf::kFileAttributeReparsePoint) != 0) result |= QvFile::kAttributeReparsePoint;
    // A word with only unmapped bits leaves result at 0, which also answers kAttributeNormal, so
    // the answer is never 0.
    return result != 0 ? result : QvFile::kAttributeNormal;
}

// Texts are converted and written in chunks of this many UTF-16 units, so that a
// long text needs no second copy of its whole length.
constexpr uint32 kWriteChunkUnits = 32768;

bool isHighSurrogate(QvChar unit)
{
    // Units 0xD800 to 0xDBFF open a surrogate pair, and the second half is the next unit.
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Appends the UTF-8 form of count units.
void appendUTF8(std::string& out, const QvChar* units, uint32 count)
{
    // Zero units append nothing, which spares both conversion calls an empty input.
    if (count == 0) return;
    // The UTF-8 length is measured first so that the string grows only once for this run.
    const int32 size = QvTextConversion::utf8LengthOfUTF16Bounded(units, static_cast<int32>(count), false);
    const std::size_t start = out.size();
    // The converter gets room for one byte beyond the measured size. The second resize keeps only
    // the bytes it reports as written, which drops that extra byte.
    out.resize(start + static_cast<std::size_t>(size) + 1);
    const int32 written = QvTextConversion::utf16ToUTF8Bounded(out.data() + start, size + 1, units,
                                                               static_cast<int32>(count), false);
    out.resize(start + static_cast<std::size_t>(written));
}

// Appends the UTF-8 form of count units in which CR, LF and CR LF each become CR LF.
// afterCarriageReturn carries a CR at the end of one chunk over to the next one.
void appendUTF8WithCrLf(std::string& out, const QvChar* units, uint32 count, bool& afterCarriageReturn)
{
    // runStart marks the first unit not yet copied. Each CR or LF copies the run before it and
    // then stands for its own line end.
    uint32 runStart = 0;
    for (uint32 index = 0; index < count; ++index) {
        const QvChar unit = units[index];
        if (unit != u'\r' && unit != u'\n') {
            afterCarriageReturn = false;
            continue;
        }
        appendUTF8(out, units + runStart, index - runStart);
        runStart = index + 1;
        // The LF of a CR LF pair was written with its CR.
        if (!(unit == u'\n' && afterCarriageReturn)) out += "\r\n";
        // Worked example: "a\r\nb" copies "a", writes CR LF for the CR and sets the flag, skips
        // the LF, then copies "b". "a\n\nb" writes CR LF twice, since no CR comes before either
        // LF. A CR at the end of one chunk makes an LF at the start of the next one be skipped.
        afterCarriageReturn = unit == u'\r';
    }
    // Copies the units after the last line end, or all units when there is no line end.
    appendUTF8(out, units + runStart, count - runStart);
}

// Wipes a buffer that held secret text before it is released. The buffer must
// not have moved meanwhile (reserve its room first).
class WipeOnExit
{
public:
    // Holds a reference, so the string must outlive this object. writeString declares it after its
    // buffer, so it runs first.
    WipeOnExit(std::string& bytes, bool secure) : _bytes(bytes), _secure(secure) {}
    ~WipeOnExit()
    {
        if (!_secure) return;
        // Growing to the capacity never reallocates. It brings every byte of the storage into the
        // zeroed range, including bytes left past the current size by earlier, longer chunks.
        _bytes.resize(_bytes.capacity());
        secureZero(_bytes.data(), _bytes.size());
    }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& _bytes;
    bool _secure;
};

// True when the pattern holds exactly one integer conversion (flags, width and
// precision allowed) and no other conversion but "%%". Anything else would make
// the formatter read arguments that are not there.
bool isRotatingPattern(const QvString& pattern)
{
    // Copies the text into a std::u16string so it can be indexed with bounds checks against its
    // size.
    const std::u16string text(pattern.getText(), pattern.getLength());
    int32 conversions = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != u'%') continue;
        // A second "%" makes a literal and counts nothing. The pre-increment also steps past the
        // "%", so a lone "%" at the very end reaches the size and fails below.
        if (++index < text.size() && text[index] == u'%') continue;
        while (index < text.size() && std::u16string_view(u"-+ #0").find(text[index]) != std::u16string_view::npos)
            ++index;
        while (index < text.size() && text[index] >= u'0' && text[index] <= u'9') ++index;
        if (index < text.size() && text[index] == u'.') {
            ++index;
            while (index < text.size() && text[index] >= u'0' && text[index] <= u'9') ++index;
        }
        // The conversion letter must follow the flags, width and precision directly. A length
        // modifier such as "l", or "*" as a width, is in neither set and fails. For example,
        // "log%03u.txt" passes with one conversion, "%s" fails here, and "%d-%d" counts two and
        // fails at the end.
        if (index >= text.size() || std::u16string_view(u"diuoxX").find(text[index]) == std::u16string_view::npos)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

QvResult noError()
{
    return QvResult(QvError::eNoError);
}

// Each call site passes QV_LOCATION, so the error carries the caller's place rather than this
// helper's.
QvResult preconditionFailed(const char* file, int32 line, const char* function)
{
    return QvResult::errorReturned(QvError::ePreconditionFailed, file, line, function);
}

} // namespace

QvFile::~QvFile()
{
    // close answers success for a file that is already closed, so a file closed by hand reaches
    // this call with no failure.
    QvResult::logIfFailed(3, close(), QV_LOCATION);
}

QvResult QvFile::open(const QvString& path, uint32 access, uint32 creation, uint32 flags, uint32 share)
{
    // Converts the text path to its native form; the native overload holds every check.
    return open(QvNativeFilePath(path), access, creation, flags, share);
}

QvResult QvFile::open(const QvNativeFilePath& path, uint32 access, uint32 creation, uint32 flags, uint32 share)
{
    // An open handle is never replaced, so a second open without close fails and the first handle
    // stays as it is.
    if (_handle.isValid() || path.isEmpty()) return preconditionFailed(QV_LOCATION);
    uint32 win32Access = 0;
    // Access 0 asks for neither read nor write; getSize opens that way only to query the size.
    if ((access & kAccessRead) != 0) win32Access |= pf::kGenericRead;
    if ((access & kAccessWrite) != 0) win32Access |= pf::kGenericWrite;
    uint32 win32Share = 0;
    if ((share & kShareRead) != 0) win32Share |= pf::kFileShareRead;
    if ((share & kShareWrite) != 0) win32Share |= pf::kFileShareWrite;
    const uint32 win32Creation = win32CreationOf(creation);

    // The attribute fallback depends on the translated creation value, so it is computed once and
    // passed to both.
    const uint32 error = pf::FileHandle::create(path.bytes(), win32Access, win32Share, win32Creation,
                                                win32FlagsAndAttributesOf(flags, win32Creation), _handle);
    if (error != platform::win32::kErrorSuccess) return QV_FILE_CALL_FAILED(u"CreateFile()", error);
    // Text mode is set only after a successful open, so a failed open leaves it as it was.
    _textMode = (flags & kFlagTextMode) != 0;
    return noError();
}

QvResult QvFile::close()
{
    // Cleared even when no handle is open, so a later open is in binary mode unless it asks for
    // text mode.
    _textMode = false;
    if (!_handle.isValid()) return noError();
    if (const uint32 error = _handle.close(); error != 0) return QV_FILE_CALL_FAILED(u"CloseHandle()", error);
    return noError();
}

QvResult QvFile::isOpen() const
{
    return QvResult(_handle.isValid() ? QvStatus::eYes : QvStatus::eNo);
}

QvResult QvFile::read(void* buffer, uint32 count, bool* endOfFile, uint32* bytesRead)
{
    if (!_handle.isValid()) return preconditionFailed(QV_LOCATION);
    QV_FILE_CHECK_PARAMETER(count > 0);
    QV_FILE_CHECK_PARAMETER(buffer != nullptr);
    uint32 got = 0;
    const uint32 error = _handle.read(buffer, count, got);
    // bytesRead is filled before the error check, so a failing read still reports how many bytes
    // arrived.
    if (bytesRead != nullptr) *bytesRead = got;
    if (error != 0) return QV_FILE_CALL_FAILED(u"ReadFile()", error);
    // endOfFile is written only on success. A short read counts as the end; for example, asking
    // for 10 bytes and getting 4 sets it.
    if (endOfFile != nullptr) *endOfFile = got < count;
    return noError();
}

QvResult QvFile::write(const void* data, uint32 count, uint32* bytesWritten)
{
    if (!_handle.isValid()) return preconditionFailed(QV_LOCATION);
    QV_FILE_CHECK_PARAMETER(data != nullptr || count == 0);
    uint32 written = 0;
    const uint32 error = _handle.write(data, count, written);
    // Filled before the error check, so a failed write reports the bytes already written, as the
    // header promises.
    if (bytesWritten != nullptr) *bytesWritten = written;
    if (error != 0) return QV_FILE_CALL_FAILED(u"WriteFile()", error);
    return noError();
}

QvResult QvFile::_writeBytes(const std::string& bytes)
{
    // An empty buffer makes no call, so callers can flush a buffer that may be empty without
    // testing it.
    if (bytes.empty()) return noError();
    const QvResult result = write(bytes.data(), static_cast<uint32>(bytes.size()));
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvFile::writeString(const QvString& text, bool appendLineEnd)
{
    if (!_handle.isValid()) return preconditionFailed(QV_LOCATION);
    const QvChar* units = text.getText();
    const uint32 length = text.getLength();
    std::string bytes;
    // Room for the longest UTF-8 form of one chunk (3 bytes a unit, CR LF included),
    // so that the buffer never moves and secret text leaves no copy behind.
    bytes.reserve(std::size_t{length < kWriteChunkUnits ? length : kWriteChunkUnits} * 3 + 1);
    // Wipes the buffer only when the text is marked secure. It is declared after bytes so that it
    // runs before bytes is destroyed.
    const WipeOnExit wipe(bytes, text.isSecure());
    // Carried across chunks, so a CR that ends one chunk and an LF that starts the next form a
    // single CR LF.
    bool afterCarriageReturn = false;
    // For example, 70000 units become chunks of 32768, 32768 and 4464 units, and each chunk is
    // converted and written before the next. That keeps the buffer within its reserved room.
    for (uint32 start = 0; start < length;) {
        uint32 end = length - start > kWriteChunkUnits ? start + kWriteChunkUnits : length;
        // For example, if the last unit of a full 32768-unit chunk is a high surrogate, the chunk
        // ends after 32767 units and the next chunk starts with that unit. The final chunk is
        // never shortened.
        if (end < length && isHighSurrogate(units[end - 1])) --end;  // keeps a pair together
        // clear keeps the capacity, so every chunk reuses the reserved storage that the wipe
        // zeroes.
        bytes.clear();
        if (_textMode) {
            appendUTF8WithCrLf(bytes, units + start, end - start, afterCarriageReturn);
        } else {
            appendUTF8(bytes, units + start, end - start);
        }
        const QvResult result = _writeBytes(bytes);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        start = end;
    }
    if (!appendLineEnd) return noError();
    // The line end is a separate write after all chunks, CR LF in text mode and LF otherwise.
    const QvResult result = _writeBytes(_textMode ? "\r\n" : "\n");
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvFile::writeLines(const std::vector<QvString>& lines)
{
    if (!_handle.isValid()) return preconditionFailed(QV_LOCATION);
    // Gathered lines are written once they reach this size, and at the end.
    constexpr std::size_t kGatheredBytes = std::size_t{64} * 1024;
    std::string bytes;
    for (const QvString& line : lines) {
        if (line.isSecure()) {
            // Secret text goes through writeString, which wipes its own buffer.
            const QvResult gathered = _writeBytes(bytes);
            if (gathered.failed()) return QvResult::errorReturned(gathered, QV_LOCATION);
            // Cleared after the flush, so the gathered lines go out once and before the secret
            // line, keeping the order of the lines.
            bytes.clear();
            const QvResult written = writeString(line, true);
            if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
            continue;
        }
        if (_textMode) {
            // Each line gets a fresh flag, so every line converts as writeString would. For
            // example, "a\r" becomes "a\r\n" and then gets its own "\r\n", as writeString (text,
            // true) gives.
            bool afterCarriageReturn = false;
            appendUTF8WithCrLf(bytes, line.getText(), line.getLength(), afterCarriageReturn);
            bytes += "\r\n";
        } else {
            appendUTF8(bytes, line.getText(), line.getLength());
            bytes += '\n';
        }
        // Flushing happens only once the buffer reaches 64 KiB, so one write can pass that size by
        // its last line. For example, lines of 1000 bytes each, line end included, are flushed
        // after the 66th line at 66000 bytes.
        if (bytes.size() < kGatheredBytes) continue;
        const QvResult gathered = _writeBytes(bytes);
        if (gathered.failed()) return QvResult::errorReturned(gathered, QV_LOCATION);
        bytes.clear();
    }
    // Writes the rest, which may be empty; _writeBytes then makes no call.
    const QvResult result = _writeBytes(bytes);
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvFile::flush()
{
    if (!_handle.isValid()) return preconditionFailed(QV_LOCATION);
    if (const uint32 error = _handle.flush(); error != 0) return QV_FILE_CALL_FAILED(u"FlushFileBuffers()", error);
    return noError();
}

QvResult QvFile::getPosition(int64& position)
{
    if (!_handle.isValid()) return preconditionFailed(QV_LOCATION);
    int64 current = 0;
    // Moving by 0 from the current position leaves the position in place and reports it, which is
    // how the position is read.
    if (const uint32 error = _handle.setPointer(0, pf::kFileCurrent, &current); error != 0)
        return QV_FILE_CALL_FAILED(u"SetFilePointerEx()", error);
    position = current;
    return noError();
}

QvResult QvFile::seek(int64 offset, int32 origin)
{
    if (!_handle.isValid()) return preconditionFailed(QV_LOCATION);
    // Any origin other than current or end, including negative values, seeks from the start.
    const uint32 win32Origin = origin == kSeekCurrent ? pf::kFileCurrent
                               : origin == kSeekEnd   ? pf::kFileEnd
                                                      : pf::kFileBegin;
    if (const uint32 error = _handle.setPointer(offset, win32Origin, nullptr); error != 0)
        return QV_FILE_CALL_FAILED(u"SetFilePointerEx()", error);
    return noError();
}

QvResult QvFile::setEndOfFile(int64 size)
{
    if (!_handle.isValid()) return preconditionFailed(QV_LOCATION);
    // The handle's end-of-file call takes no size, so the position is moved to size first, and it
    // stays there afterwards.
    if (const uint32 error = _handle.setPointer(size, pf::kFileBegin, nullptr); error != 0)
        return QV_FILE_CALL_FAILED(u"SetFilePointerEx()", error);
    if (const uint32 error = _handle.setEndOfFile(); error != 0) return QV_FILE_CALL_FAILED(u"SetEndOfFile()", error);
    return noError();
}

QvResult QvFile::exists(const QvString& path)
{
    return exists(QvNativeFilePath(path));
}

QvResult QvFile::exists(const QvNativeFilePath& path)
{
    if (path.isEmpty()) return preconditionFailed(QV_LOCATION);
    pf::FileAttributeData data;
    // Any failure of the attribute query, not only a missing name, answers eNo.
    const bool found = pf::getFileAttributesEx(path.bytes(), data) == platform::win32::kErrorSuccess;
    return QvResult(found ? QvStatus::eYes : QvStatus::eNo);
}

QvResult QvFile::getSize(const QvString& path, int64& size)
{
    QvFile file;
    // Opens with no access rights while sharing read and write. The local QvFile closes on return
    // through its destructor.
    const QvResult opened = file.open(path, 0, kOpenExisting, 0, kShareRead | kShareWrite);
    if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    uint64 bytes = 0;
    if (const uint32 error = file._handle.getSize(bytes); error != 0) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        return QvResult::fromWin32Error(location.getText(), static_cast<int32>(error));
    }
    size = static_cast<int64>(bytes);
    return noError();
}

QvResult QvFile::getAttributes(const QvString& path, uint32& attributes)
{
    pf::FileAttributeData data;
    if (const uint32 error = pf::getFileAttributesEx(QvNativePath::toNative(path), data); error != 0)
        return QV_FILE_CALL_FAILED(u"GetFileAttributesEx()", error);
    attributes = runtimeAttributesOf(data.attributes);
    return noError();
}

QvResult QvFile::getAttributesNoFollow(const QvString& path, uint32& attributes)
{
    return getAttributesNoFollow(QvNativeFilePath(path), attributes);
}

QvResult QvFile::getAttributesNoFollow(const QvNativeFilePath& path, uint32& attributes)
{
    pf::FileAttributeData data;
    if (const uint32 error = pf::getFileAttributesNoFollow(path.bytes(), data); error != 0)
        return QV_FILE_CALL_FAILED(u"GetFileAttributesEx()", error);
    attributes = runtimeAttributesOf(data.attributes);
    return noError();
}

QvResult QvFile::isOwnedByCurrentUserNoFollow(const QvString& path)
{
    bool owned = false;
    if (const uint32 error = pf::isOwnedByCallerNoFollow(QvNativePath::toNative(path), owned); error != 0)
        return QV_FILE_CALL_FAILED(u"GetNamedSecurityInfo()", error);
    return QvResult(owned ? QvStatus::eYes : QvStatus::eNo);
}

QvResult QvFile::getTimes(const QvString& path, uint64* creation, uint64* lastAccess, uint64* lastWrite)
{
    return getTimes(QvNativeFilePath(path), creation, lastAccess, lastWrite);
}

QvResult QvFile::getTimes(const QvNativeFilePath& path, uint64* creation, uint64* lastAccess, uint64* lastWrite)
{
    pf::FileAttributeData data;
    if (const uint32 error = pf::getFileAttributesEx(path.bytes(), data); error != 0)
        return QV_FILE_CALL_FAILED(u"FindFirstFileExW()", error);
    if (creation != nullptr) *creation = data.creationTime;
    if (lastAccess != nullptr) *lastAccess = data.lastAccessTime;
    if (lastWrite != nullptr) *lastWrite = data.lastWriteTime;
    return noError();
}

QvResult QvFile::getTempFileName(const QvString& folder, const QvString& prefix, QvString& out)
{
    QV_FILE_CHECK_PARAMETER(folder.getLength() > 0);
    std::string name;
    const uint32 error =
        pf::createTemporaryFile(QvNativePath::toNative(folder), QvNativePath::toNative(prefix), name);
    if (error != 0) return QV_FILE_CALL_FAILED(u"GetTempFileName()", error);
    // A successful call that yields no name is reported as unexpected rather than handing out an
    // empty path.
    if (name.empty()) return QvResult::errorReturned(QvError::eUnexpected, QV_LOCATION);
    out = QvNativePath::fromNative(name);
    return noError();
}

QvResult QvFile::getUniqueName(const QvString& folder, const QvString& prefix, QvString& out)
{
    // Adds this location to any error from getTempFileName.
    const QvResult result = getTempFileName(folder, prefix, out);
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult QvFile::move(const QvString& from, const QvString& to)
{
    if (from.getLength() == 0 || to.getLength() == 0) return preconditionFailed(QV_LOCATION);
    if (const uint32 error = pf::moveFile(QvNativePath::toNative(from), QvNativePath::toNative(to)); error != 0)
        return QV_FILE_CALL_FAILED(u"MoveFileEx()", error);
    return noError();
}

QvResult QvFile::replace(const QvString& from, const QvString& to)
{
    if (from.getLength() == 0 || to.getLength() == 0) return preconditionFailed(QV_LOCATION);
    if (const uint32 error = pf::replaceFile(QvNativePath::toNative(from), QvNativePath::toNative(to)); error != 0)
        return QV_FILE_CALL_FAILED(u"MoveFileEx()", error);
    return noError();
}

QvResult QvFile::remove(const QvString& path)
{
    if (path.getLength() == 0) return preconditionFailed(QV_LOCATION);
    if (const uint32 error = pf::deleteFile(QvNativePath::toNative(path)); error != 0)
        return QV_FILE_CALL_FAILED(u"DeleteFile()", error);
    return noError();
}

QvResult QvFile::getRotatingFileName(const QvString& pattern, int32 highest, bool deleteNext, QvString& out)
{
    QV_FILE_CHECK_PARAMETER(isRotatingPattern(pattern));
    QvString name;
    // Formats into the shared name, so after each call name holds that index's text, which every
    // exists and remove below reads.
    auto nameFor = [&pattern, &name](int32 index) { return name.format(pattern.getText(), index); };

    int32 chosen = -1;
    for (int32 index = 0; index <= highest; ++index) {
        const QvResult formatted = nameFor(index);
        if (formatted.failed()) return QvResult::errorReturned(formatted, QV_LOCATION);
        // Only a clear eNo chooses an index; any other answer counts the name as taken.
        if (exists(name).getCode() == QvStatus::eNo) {
            chosen = index;
            break;
        }
    }
    if (chosen < 0) {
        if (!deleteNext) return QvResult::errorReturned(QvError::eTooMany, QV_LOCATION);
        chosen = 0;
    }

    if (deleteNext) {
        // The chosen name must be free, and so must the one after it.
        const int32 following = chosen < highest ? chosen + 1 : 0;
        for (const int32 index : {chosen, following}) {
            const QvResult formatted = nameFor(index);
            if (formatted.failed()) return QvResult::errorReturned(formatted, QV_LOCATION);
            // The chosen name is checked as well, because it is 0 when every name was taken and
            // may also have appeared since the search above.
            if (exists(name).getCode() != QvStatus::eYes) continue;
            const QvResult removed = remove(name);
            // Another process may have removed it meanwhile: gone is what we want.
            if (removed.failed() && exists(name).getCode() != QvStatus::eNo)
                return QvResult::errorReturned(removed, QV_LOCATION);
        }
    }
    // Formats the chosen name again, since the loop above can leave name on the following index.
    const QvResult formatted = nameFor(chosen);
    if (formatted.failed()) return QvResult::errorReturned(formatted, QV_LOCATION);
    out = name;
    return noError();
}
