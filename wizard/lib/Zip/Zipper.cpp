/*
 * Guards a single zip archive through open, addFile and close, keeping two pieces of state: the
 * _zipInProgress flag and the shared ZipInternal that writes over a ZipOutput. open builds both;
 * addFile validates the source and entry name, opens the source, reads its FileInfo and hands all
 * three to ZipInternal; close takes the ZipInternal out and finalizes it.
 */
#include "wizard/lib/Zip/Zipper.h"

#include <new>

#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/File/QvNativeFilePath.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Zip/FileInfo.h"
#include "wizard/lib/Zip/ZipEntryName.h"
#include "wizard/lib/Zip/ZipInternal.h"
#include "wizard/lib/Zip/ZipOutput.h"
#include "wizard/lib/Zip/ZipParameterCheck.h"

Zipper::Zipper() = default;

Zipper::Zipper(const ZipSettings& settings) : _settings(settings) {}

Zipper::~Zipper() = default;

QvResult Zipper::open(const QvString& path)
{
    if (_zipInProgress) return zipParameterCheckFailed(QvError::eBadState, u"!_zipInProgress", QV_LOCATION);
    // Set before creation, so a failed open leaves _zipFile empty: addFile then fails its
    // "_zipFile != 0" check until close resets the flag.
    _zipInProgress = true;
    try {
        auto output = std::make_unique<ZipOutput>(_settings.failOneWriteAt);
        const QvResult created = output->create(path);
        if (created.failed()) return QvResult::errorReturned(created, QV_LOCATION);
        _zipFile = std::make_shared<ZipInternal>(std::move(output), _settings.limits);
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult Zipper::addFile(const QvString& filePath, const QvString& entryName)
{
    return addFile(QvNativeFilePath(filePath), entryName);
}

QvResult Zipper::addFile(const QvNativeFilePath& filePath, const QvString& entryName)
{
    // Existence is checked before state, so a missing source reports eBadParameter even when no
    // archive is open.
    if (QvFile::exists(filePath).getCode() != QvStatus::eYes)
        return zipParameterCheckFailed(QvError::eBadParameter, u"QvFile::exists(filePath) == QvStatus::eYes",
                                       QV_LOCATION);
    if (!_zipInProgress) return zipParameterCheckFailed(QvError::eBadState, u"_zipInProgress", QV_LOCATION);
    if (!_zipFile) return zipParameterCheckFailed(QvError::eBadState, u"_zipFile != 0", QV_LOCATION);
    if (const QvResult named = checkZipEntryName(entryName); named.failed())
        return QvResult::errorReturned(named, QV_LOCATION);

    QvFile source;
    const QvResult opened =
        source.open(filePath, QvFile::kAccessRead, QvFile::kOpenExisting,
                    QvFile::kFlagNoFollow | QvFile::kFlagRegularFileOnly | QvFile::kFlagSequentialScan,
                    QvFile::kShareRead);
    if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    // An open that reports success but leaves the file not open is answered with eVerifyFailed.
    if (source.isOpen().getCode() != QvStatus::eYes) return QvResult::errorReturned(QvError::eVerifyFailed, QV_LOCATION);

    FileInfo info;
    const QvResult described = info.read(filePath);
    if (described.failed()) return QvResult::errorReturned(described, QV_LOCATION);
    const QvResult added = _zipFile->addFile(info, entryName, source);
    if (added.failed()) return QvResult::errorReturned(added, QV_LOCATION);
    // A failed close of the source is only logged at level 2; the add result is still returned.
    QvResult::logIfFailed(2, source.close(), QV_LOCATION);
    return added;
}

QvResult Zipper::close()
{
    if (!_zipInProgress) return zipParameterCheckFailed(QvError::eBadState, u"_zipInProgress", QV_LOCATION);
    // Cleared ahead of the null check, so close after a failed open still returns the Zipper to a
    // state where open is accepted.
    _zipInProgress = false;
    // Dropped on leaving: an archive that did not finish takes its file along.
    const std::shared_ptr<ZipInternal> zipFile = std::move(_zipFile);
    if (!zipFile) return zipParameterCheckFailed(QvError::eBadState, u"_zipFile != 0", QV_LOCATION);
    const QvResult finalized = zipFile->finalize();
    return finalized.failed() ? QvResult::errorReturned(finalized, QV_LOCATION) : finalized;
}
