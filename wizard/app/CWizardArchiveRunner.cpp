#include "wizard/app/CWizardArchiveRunner.h"

#include <vector>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/File/QvFileSpec.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CommAgent/CCachingLoggingService.h"
#include "wizard/app/CommAgent/PluginLookup.h"
#include "wizard/app/CommAgent/PrivateTempFolder.h"
#include "wizard/app/IArchiveListener.h"
#include "wizard/lib/Archive/ArchiveFactory.h"
#include "wizard/lib/Archive/ArchiveSchema.h"
#include "wizard/lib/Archive/Archiver.h"

namespace {

// The pause between closing the report copy of the log and packing it.
constexpr uint32 kPauseAfterOutputOffMs = 200;

// Filled with the private folder (trailing "/"), "/" and the product's long name.
constexpr const QvChar* kProductLogFolderForms[] = {u"%sMorvaneLogs%s%s", u"%sVaskelLogs%s%s"};

QvResult findCachingLoggingService(std::shared_ptr<CCachingLoggingService>& out)
{
    std::shared_ptr<IRemoteLoggingService> remote;
    if (const QvResult found = getService(remote); found.failed()) return QvResult::errorReturned(found, QV_LOCATION);
    out = std::dynamic_pointer_cast<CCachingLoggingService>(remote);
    if (!out) {
        return QvResult::makeError(QvError::eInvalidType,
                                   u"The remote logging service is not the caching logging service", QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

// None (logged) when the private folder cannot be had: the report folder is
// still worth packing.
std::vector<QvString> productLogFolders(const QvString& longName)
{
    QvString privateFolder;
    if (const QvResult got = getPrivateTempFolder(privateFolder); got.failed()) {
        got.logWarning(u"The product's log folders are left out of the archive");
        return {};
    }
    std::vector<QvString> folders;
    for (const QvChar* form : kProductLogFolderForms) {
        QvString folder;
        folder.format(form, privateFolder.getText(), u"/", longName.getText());
        folders.push_back(folder);
    }
    return folders;
}

// Whether the product log folder may be walked: a folder itself, not a link,
// owned by the current user, so that nothing planted there by someone else is
// packed. A missing folder answers false silently, any other refusal is logged.
bool isOwnLogFolder(const QvString& path)
{
    uint32 attributes = 0;
    QvResult refusal = QvFile::getAttributesNoFollow(path, attributes);
    if (refusal.getCode() == QvError::eNotFound) return false;
    if (refusal.succeeded()) {
        const bool isFolder = (attributes & QvFile::kAttributeDirectory) != 0 &&
                              (attributes & QvFile::kAttributeReparsePoint) == 0;
        if (!isFolder) {
            refusal = QvResult(QvError::eBadFormat, u"'%s' is no folder", path.getText());
        } else {
            refusal = QvFile::isOwnedByCurrentUserNoFollow(path);
            if (refusal.getCode() == QvStatus::eYes) return true;
            if (refusal.succeeded())
                refusal = QvResult(QvError::eNoAccess, u"'%s' belongs to another user", path.getText());
        }
    }
    refusal.logWarning(u"The product log folder '%s' is left out of the archive", path.getText());
    return false;
}

} // namespace

CWizardArchiveRunner::CWizardArchiveRunner(std::shared_ptr<CKVLWizardProductAgent> productAgent,
                                           std::weak_ptr<IArchiveListener> listener, const QvString& sourceFolder,
                                           const QvString& resultFolder)
    : QvThread(kComMultithreaded),
      _productAgent(std::move(productAgent)),
      _listener(std::move(listener)),
      _sourceFolder(sourceFolder),
      _resultFolder(resultFolder)
{
}

CWizardArchiveRunner::~CWizardArchiveRunner()
{
    // The body uses the members: it must have ended before they go. A runner
    // never started has nothing to wait for.
    join(kInfinite, true, true);
}

QvString CWizardArchiveRunner::zipPath(const QvString& resultFolder, const QvString& shortName)
{
    QvString path = resultFolder;
    QvFileSpec::addTrailingBackslash(path);
    path += shortName + u"WizardReport.zip";
    return path;
}

QvResult CWizardArchiveRunner::run()
{
    QvString shortName;
    QvString longName;
    _productAgent->getShortName(shortName);
    _productAgent->getLongName(longName);
    const QvString zipPath = CWizardArchiveRunner::zipPath(_resultFolder, shortName);

    std::shared_ptr<CCachingLoggingService> caching;
    QvResult result = findCachingLoggingService(caching);
    if (result.succeeded()) result = caching->setFileOutput(false);
    if (result.failed()) {
        _tellListener(false);
        return QvResult::errorReturned(result, QV_LOCATION);
    }
    sleep(kPauseAfterOutputOffMs);

    const QvResult packed = _pack(zipPath, shortName, longName);
    if (packed.failed()) {
        caching->setFileOutput(true);
        _tellListener(false);
        return QvResult::errorReturned(packed, QV_LOCATION);
    }
    if (const QvResult resumed = caching->setFileOutput(true); resumed.failed()) {
        _tellListener(false);
        return QvResult::errorReturned(resumed, QV_LOCATION);
    }
    _tellListener(true);
    return QvResult(QvError::eNoError);
}

QvResult CWizardArchiveRunner::_pack(const QvString& zipPath, const QvString& shortName,
                                     const QvString& longName) const
{
    std::shared_ptr<Archiver> archiver;
    std::shared_ptr<ArchiveSchema> schema;
    if (const QvResult made = ArchiveFactory::create(zipPath, archiver, schema); made.failed())
        return QvResult::errorReturned(made, QV_LOCATION);
    if (const QvResult added = schema->addDirectory(_sourceFolder, shortName + u"Wizard", u"*.*"); added.failed())
        return QvResult::errorReturned(added, QV_LOCATION);
    // Only the report folder is required: a product log tree that is not there,
    // is no folder of the user's own, or cannot be walked (gone meanwhile) is
    // left out, the last with a warning.
    for (const QvString& folder : productLogFolders(longName)) {
        if (!isOwnLogFolder(folder)) continue;
        QvDebug::logMessage(1, nullptr, nullptr, u"The product log folder '%s' goes into the archive",
                            folder.getText());
        if (const QvResult walked = schema->addDirectoryTree(folder, shortName, u"*.*"); walked.failed())
            walked.logWarning(u"The product log folder '%s' could not be walked", folder.getText());
    }
    if (const QvResult ran = archiver->run(); ran.failed()) return QvResult::errorReturned(ran, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

void CWizardArchiveRunner::_tellListener(bool succeeded) const
{
    if (const std::shared_ptr<IArchiveListener> listener = _listener.lock()) listener->archiveDone(succeeded);
}
