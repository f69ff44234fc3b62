/*
 * Writes log text to one file as UTF-8, with a mutex that serialises every file operation. open
 * either creates a new file and writes the byte-order mark, or reopens an existing one at its end.
 * writeText converts each text to bounded UTF-8 with CR LF line ends before it takes the lock.
 * truncate cuts the file back without splitting a multi-byte character.
 */
#include "wizard/app/CommAgent/CLogFileWriter.h"

#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr uint32 kOpenFlags = QvFile::kAttributeArchive | QvFile::kFlagWriteThrough | QvFile::kFlagNoFollow;
// How far a cut can move back: the longest UTF-8 form has three continuation bytes.
constexpr int64 kLongestContinuation = 3;

bool isContinuationByte(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// The text's UTF-8 form with each line feed as CR LF, from at most maxBytes
// bytes of whole characters.
std::string toFileBytes(const QvChar* text, uint32 maxBytes)
{
    // One byte beyond maxBytes is given to the bounded conversion, and written - 1 below drops the
    // extra byte its count includes; 2047 text bytes need a 2048-byte buffer.
    std::string utf8(maxBytes + 1, '\0');
    const int32 written = QvTextConversion::utf16ToUTF8Bounded(utf8.data(), static_cast<int32>(utf8.size()), text,
                                                               -1, true);
    utf8.resize(written > 0 ? static_cast<std::size_t>(written - 1) : 0);
    std::string bytes;
    bytes.reserve(utf8.size() + 16);
    for (const char byte : utf8) {
        // Each LF becomes CR LF, so the result can be longer than maxBytes; a text that already
        // holds CR LF ends up with CR CR LF.
        if (byte == '\n') bytes += '\r';
        bytes += byte;
    }
    return bytes;
}

} // namespace

bool CLogFileWriter::open(const QvString& path, bool reopen)
{
    if (path.isEmpty() == QvStatus::eYes) return false;
    std::lock_guard guard(_mutex);
    _file.close();
    const uint32 creation = reopen ? QvFile::kOpenExisting : QvFile::kCreateNew;
    if (_file.open(path, QvFile::kAccessRead | QvFile::kAccessWrite, creation, kOpenFlags, QvFile::kShareRead).failed())
        return false;
    // A reopened file is positioned at its end so writes append, while a new one gets the
    // three-byte mark first; a failure of either leaves the writer closed.
    const QvResult placed = reopen ? _file.seek(0, QvFile::kSeekEnd) : _file.write(kByteOrderMark, 3);
    if (placed.failed()) {
        _file.close();
        return false;
    }
    return true;
}

void CLogFileWriter::close()
{
    std::lock_guard guard(_mutex);
    _file.close();
}

int64 CLogFileWriter::getSize()
{
    std::lock_guard guard(_mutex);
    if (_file.isOpen().getCode() != QvStatus::eYes) return 0;
    int64 position = 0;
    int64 size = -1;
    if (_file.getPosition(position).failed()) return -1;
    // The size is found by seeking to the end, and the old position is restored afterwards so the
    // next write lands where it would have.
    if (_file.seek(0, QvFile::kSeekEnd).failed() || _file.getPosition(size).failed()) size = -1;
    _file.seek(position, QvFile::kSeekBegin);
    return size;
}

bool CLogFileWriter::writeText(const QvChar* text, bool endLine)
{
    if (text == nullptr || text[0] == 0) return false;
    std::string bytes = toFileBytes(text, kMaxLineBytes);
    if (endLine) bytes += "\r\n";
    // Conversion ran outside the lock; only the open check and the file write are serialised.
    std::lock_guard guard(_mutex);
    if (_file.isOpen().getCode() != QvStatus::eYes) return false;
    return _file.write(bytes.data(), static_cast<uint32>(bytes.size())).succeeded();
}

bool CLogFileWriter::writeLine(const QvChar* text)
{
    return writeText(text, true);
}

bool CLogFileWriter::truncate(int64 size)
{
    std::lock_guard guard(_mutex);
    if (_file.isOpen().getCode() != QvStatus::eYes) return false;
    int64 cut = size;
    if (size > kLongestContinuation) {
        unsigned char tail[kLongestContinuation + 1] = {};
        uint32 read = 0;
        if (_file.seek(size - kLongestContinuation, QvFile::kSeekBegin).failed() ||
            _file.read(tail, sizeof tail, nullptr, &read).failed())
            return false;
        // tail[kLongestContinuation] is the byte at the cut, the first one removed.
        int64 index = kLongestContinuation;
        while (index > 0 && index < static_cast<int64>(read) && isContinuationByte(tail[index])) --index;
        // Example: size 100 reads bytes 97 to 100 into tail. If bytes 99 and 100 are continuation
        // bytes, index goes 3, 2, 1, so cut is 98 and the lead byte there goes with them. Sizes of
        // 3 or less are cut as given.
        cut = size - kLongestContinuation + index;
    }
    return _file.setEndOfFile(cut).succeeded();
}

void CLogFileWriter::write(const QvChar* text)
{
    // The runtime's header text goes in as one complete line with its own CR LF.
    writeLine(text);
}
