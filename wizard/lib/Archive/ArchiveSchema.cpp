#include "wizard/lib/Archive/ArchiveSchema.h"

#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/File/QvFileFind.h"
#include "runtime/Shared/File/QvFileSpec.h"

namespace {

QvString joinedPath(const QvString& folder, const QvString& name)
{
    QvString path = folder;
    QvFileSpec::addTrailingBackslash(path);
    return path + name;
}

// A file or folder name as a part of an entry name: "\" becomes "_", since
// zip tools on Windows read it as a folder separator (so "..\.." would climb).
QvString entryNamePart(const QvString& name)
{
    QvString part = name;
    if (part.find(u"\\") >= 0) (void)part.replaceAll(QvString(u"\\"), QvString(u"_"));
    return part;
}

// Zip entry names use "/"; a name without archive folder gets no leading "/".
QvString joinedEntryName(const QvString& archiveFolder, const QvString& name)
{
    if (archiveFolder.getLength() == 0) return entryNamePart(name);
    return archiveFolder + u"/" + entryNamePart(name);
}

bool isDotName(const QvString& name)
{
    return name == u"." || name == u"..";
}

bool isFolder(uint32 attributes)
{
    return (attributes & QvFile::kAttributeDirectory) != 0 && (attributes & QvFile::kAttributeReparsePoint) == 0;
}

// The entry's attributes without following a link; missingText names the
// failure when it does not exist.
QvResult readAttributes(const QvString& path, const QvChar* missingText, uint32& attributes)
{
    if (QvFile::exists(path).getCode() != QvStatus::eYes)
        return QvResult::errorReturned(QvResult(QvError::eBadParameter, missingText, path.getText()), QV_LOCATION);
    const QvResult read = QvFile::getAttributesNoFollow(path, attributes);
    return read.failed() ? QvResult::errorReturned(read, QV_LOCATION) : read;
}

QvResult checkFilePath(const QvString& path)
{
    uint32 attributes = 0;
    const QvResult read = readAttributes(path, u"File path '%s' does not exist", attributes);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    if ((attributes & QvFile::kAttributeReparsePoint) != 0)
        return QvResult::errorReturned(QvResult(QvError::eBadFormat, u"'%s' is a symbolic link", path.getText()),
                                       QV_LOCATION);
    if ((attributes & QvFile::kAttributeDirectory) != 0)
        return QvResult::errorReturned(QvResult(QvError::eBadFormat, u"'%s' is a folder", path.getText()),
                                       QV_LOCATION);
    return read;
}

QvResult checkFolderPath(const QvString& path)
{
    uint32 attributes = 0;
    const QvResult read = readAttributes(path, u"Directory '%s' does not exist", attributes);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    if (!isFolder(attributes))
        return QvResult::errorReturned(QvResult(QvError::eBadFormat, u"'%s' is no folder", path.getText()),
                                       QV_LOCATION);
    return read;
}

} // namespace

ArchiveSchema::ArchiveSchema(const QvString& archivePath) : _archivePath(archivePath) {}

ArchiveSchema::~ArchiveSchema() = default;

QvResult ArchiveSchema::addFile(const QvString& filePath, const QvString& archiveFolder)
{
    const QvResult checked = checkFilePath(filePath);
    if (checked.failed()) return QvResult::errorReturned(checked, QV_LOCATION);
    QvString name;
    QvFileSpec::getPart(name, QvFileSpec::eFileName, filePath);
    Entry entry(filePath, joinedEntryName(archiveFolder, name));
    if (_entries.count(entry) != 0) return QvResult::errorReturned(QvError::eExists, QV_LOCATION);
    if (_entries.size() >= kMaxEntries)
        return QvResult::makeError(QvError::eTooMany, u"The archive holds the most files it can", QV_LOCATION);
    _entries.insert(std::move(entry));
    return QvResult(QvError::eNoError);
}

QvResult ArchiveSchema::addDirectory(const QvString& folderPath, const QvString& archiveFolder,
                                     const QvString& pattern)
{
    const QvResult checked = checkFolderPath(folderPath);
    if (checked.failed()) return QvResult::errorReturned(checked, QV_LOCATION);
    QvFileFind find(folderPath, pattern);
    QvString name;
    while (find.getNext(name).succeeded()) {
        if (isDotName(name)) continue;
        const QvString path = joinedPath(folderPath, name);
        const QvResult added = addFile(path, archiveFolder);
        if (added.succeeded() || added.getCode() == QvError::eExists) continue;
        uint32 attributes = 0;
        if (QvFile::getAttributesNoFollow(path, attributes).succeeded() && isFolder(attributes)) continue;
        added.logWarning(u"'%s' is left out of the archive", path.getText());
    }
    return QvResult(QvError::eNoError);
}

QvResult ArchiveSchema::addDirectoryTree(const QvString& folderPath, const QvString& archiveFolder,
                                         const QvString& pattern)
{
    const QvResult checked = checkFolderPath(folderPath);
    if (checked.failed()) return QvResult::errorReturned(checked, QV_LOCATION);
    addDirectory(folderPath, archiveFolder, pattern);
    QvFileFind find(folderPath, u"*.*");
    QvString name;
    while (find.getNext(name).succeeded()) {
        if (isDotName(name)) continue;
        const QvString path = joinedPath(folderPath, name);
        uint32 attributes = 0;
        const QvResult read = QvFile::getAttributesNoFollow(path, attributes);
        if (read.failed()) {
            // One name that cannot be read (gone, or not UTF-8 on disk) must not end the walk.
            read.logWarning(u"'%s' is left out of the archive", path.getText());
            continue;
        }
        if (isFolder(attributes)) addDirectoryTree(path, joinedEntryName(archiveFolder, name), pattern);
    }
    return QvResult(QvError::eNoError);
}

std::vector<ArchiveSchema::Entry> ArchiveSchema::getEntries() const
{
    return std::vector<Entry>(_entries.begin(), _entries.end());
}
