/*
 * Adds entries to one zip and finishes it. addFile checks the source and the limits, notes the
 * output position, writes the entry through a LocalFile and appends its central record to the
 * directory. Any failure after the position is noted cuts the output back to it. finalize writes
 * the directory and commits the output. A cut that fails marks the archive damaged, and from then
 * on addFile and finalize fail.
 */
#include "wizard/lib/Zip/ZipInternal.h"

#include <array>

#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Zip/FileInfo.h"
#include "wizard/lib/Zip/LocalFile.h"
#include "wizard/lib/Zip/ZipFormat.h"
#include "wizard/lib/Zip/ZipOutput.h"
#include "wizard/lib/Zip/ZipParameterCheck.h"

namespace {

QvResult damagedArchive(const char* file, int32 line, const char* function)
{
    return QvResult::makeError(QvError::eIOError, u"The zip file could not be cut back after a failed entry", file,
                               line, function);
}

} // namespace

ZipInternal::ZipInternal(std::unique_ptr<ZipOutput> output, const ZipLimits& limits)
    : _output(std::move(output)), _limits(limits)
{
}

ZipInternal::~ZipInternal() = default;

QvResult ZipInternal::addFile(const FileInfo& info, const QvString& entryName, QvFile& source)
{
    if (source.isOpen().getCode() != QvStatus::eYes)
        return zipParameterCheckFailed(QvError::eBadParameter, u"currentFile->isOpen() == QvStatus::eYes",
                                       QV_LOCATION);
    // A damaged archive still holds bytes of a failed entry, so nothing more may be added.
    if (_damaged) return damagedArchive(QV_LOCATION);
    // The entry count is a 16-bit field, hence the default maxEntries of 0xFFFF.
    if (_directory.getCount() >= _limits.maxEntries)
        return QvResult::makeError(QvError::eTooMany, u"The zip file holds the most entries it can", QV_LOCATION);

    // The position is taken before the LocalFile writes anything, and a rollback cuts here.
    const uint64 offset = _output->getPosition();
    LocalFile entry(*_output, _limits);
    const QvResult written = _writeEntry(entry, info, entryName, source);
    if (written.failed()) return _rollBack(offset, written);

    const std::vector<uint8> record = entry.makeCentralRecord();
    // The directory starts where this entry ends; both its offset and its size
    // must still fit their fields.
    if (_output->getPosition() > _limits.maxFieldValue ||
        _directory.getSize() + record.size() > _limits.maxFieldValue) {
        // The entry was written but cannot be listed, so its bytes are cut as well.
        return _rollBack(offset, QvResult::makeError(QvError::eTooLong, u"The zip file is too large for this entry",
                                                     QV_LOCATION));
    }
    const QvResult appended = _directory.append(record);
    if (appended.failed()) return _rollBack(offset, QvResult::errorReturned(appended, QV_LOCATION));
    // The flag is set only once both the entry and its record are in place.
    _canFinalizeArchive = true;
    return appended;
}

QvResult ZipInternal::_writeEntry(LocalFile& entry, const FileInfo& info, const QvString& entryName, QvFile& source)
{
    const QvResult begun = entry.begin(entryName, info);
    if (begun.failed()) return QvResult::errorReturned(begun, QV_LOCATION);
    std::array<uint8, kReadChunkSize> chunk{};
    for (;;) {
        uint32 got = 0;
        const QvResult read = source.read(chunk.data(), kReadChunkSize, nullptr, &got);
        if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
        const QvResult written = entry.write(chunk.data(), got);
        if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
        // A short read ends the loop. A file whose size is a multiple of 2048 ends with a read of
        // 0 bytes, which write accepts.
        if (got < kReadChunkSize) break;
    }
    const QvResult finished = entry.finish();
    return finished.failed() ? QvResult::errorReturned(finished, QV_LOCATION) : finished;
}

QvResult ZipInternal::_rollBack(uint64 offset, const QvResult& failure)
{
    // The entry's failure stays first. A failed cut is appended to it and marks the archive
    // damaged.
    QvResult result = QvResult::errorReturned(failure, QV_LOCATION);
    const QvResult cut = _output->truncate(offset);
    if (cut.failed()) {
        _damaged = true;
        QvResult::appendResult(result, cut, QV_LOCATION);
    }
    return result;
}

QvResult ZipInternal::finalize()
{
    if (!_canFinalizeArchive)
        return zipParameterCheckFailed(QvError::eBadState, u"_canFinalizeArchive", QV_LOCATION);
    // The flag is cleared before any step, so a second call fails unless another entry is added in
    // between.
    _canFinalizeArchive = false;
    if (_damaged) return damagedArchive(QV_LOCATION);
    const QvResult written = _directory.write(*_output);
    if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
    const QvResult committed = _output->commit();
    return committed.failed() ? QvResult::errorReturned(committed, QV_LOCATION) : committed;
}
