/*
 * Writes the zip into a temporary file beside its target and keeps its own count of the write
 * position. create names and opens the file, write appends and advances the position, and truncate
 * cuts the file and resets the position. commit renames the file over the zip's path. discard,
 * which the destructor also runs, closes the file and removes any temporary file still recorded.
 */
#include "wizard/lib/Zip/ZipOutput.h"

#include "runtime/Shared/File/QvFileSpec.h"

ZipOutput::ZipOutput(std::optional<uint64> failOneWriteAt) : _failOneWriteAt(failOneWriteAt) {}

ZipOutput::~ZipOutput()
{
    discard();
}

QvResult ZipOutput::create(const QvString& zipPath)
{
    QvString folder;
    QvFileSpec::getPart(folder, QvFileSpec::eRootAndDirectories, zipPath);
    // A bare file name has no folder part, so the temporary file goes in the current folder.
    if (folder.getLength() == 0) folder = u"./";
    QvString temporaryPath;
    const QvResult named = QvFile::getTempFileName(folder, u"zip", temporaryPath);
    if (named.failed()) return QvResult::errorReturned(named, QV_LOCATION);
    _temporaryPath = temporaryPath;
    _zipPath = zipPath;
    _position = 0;
    // The name was created empty and exclusively; should it have been swapped
    // for a link or a special file meanwhile, it is refused.
    const QvResult opened = _file.open(_temporaryPath, QvFile::kAccessWrite, QvFile::kOpenExisting,
                                       QvFile::kFlagNoFollow | QvFile::kFlagRegularFileOnly, QvFile::kShareRead);
    if (opened.failed()) {
        discard();
        return QvResult::errorReturned(opened, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult ZipOutput::write(const void* bytes, uint32 count)
{
    // For example, with failAt 100, position 90 and count 20, the write puts 10 bytes and fails.
    // The seam is reset first, so later writes work again.
    if (_failOneWriteAt && _position + count > *_failOneWriteAt) {
        const uint64 failAt = *_failOneWriteAt;
        _failOneWriteAt.reset();
        const uint32 partial = failAt > _position ? static_cast<uint32>(failAt - _position) : 0;
        uint32 written = 0;
        if (partial > 0) _file.write(bytes, partial, &written);
        _position += written;
        return QvResult::makeError(QvError::eDiskFull, u"The zip file's write failed (test seam)", QV_LOCATION);
    }
    uint32 written = 0;
    const QvResult result = _file.write(bytes, count, &written);
    // The position grows by the count the write reports, even on failure, so it follows the bytes
    // in the file.
    _position += written;
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult ZipOutput::truncate(uint64 offset)
{
    const QvResult result = _file.setEndOfFile(static_cast<int64>(offset));
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // The position moves only when the cut succeeds.
    _position = offset;
    return result;
}

QvResult ZipOutput::commit()
{
    QvResult result = _file.flush();
    // Each step runs only when the step before it succeeded.
    if (result.succeeded()) result = _file.close();
    if (result.succeeded()) result = QvFile::replace(_temporaryPath, _zipPath);
    if (result.failed()) {
        discard();
        return QvResult::errorReturned(result, QV_LOCATION);
    }
    // Clearing the path keeps discard, which the destructor runs, from trying to remove the
    // renamed file.
    _temporaryPath = QvString();
    return result;
}

void ZipOutput::discard()
{
    QvResult::logIfFailed(2, _file.close(), QV_LOCATION);
    // Close runs on every call, but removal only while a path is recorded, so a second discard
    // removes nothing.
    if (_temporaryPath.getLength() == 0) return;
    QvResult::logIfFailed(2, QvFile::remove(_temporaryPath), QV_LOCATION);
    _temporaryPath = QvString();
}
