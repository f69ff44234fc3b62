/*
 * Collects the files an archive will hold as entries (source path text, entry name, native path),
 * kept in a set ordered by EntryOrder. addFile takes one file, addDirectory takes the matching
 * files of one folder, and addDirectoryTree takes those of a folder and each subfolder below it.
 * Every route ends in _addFile, which requires an existing plain file, refuses an entry already
 * held and stops at kMaxEntries. Entry names come from joinedEntryName. Symbolic links are neither
 * added nor walked into.
 */
#include "wizard/lib/Archive/ArchiveSchema.h"

#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/File/QvFileFind.h"
#include "runtime/Shared/File/QvFileSpec.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// A file or folder name as a part of an entry name: "\" becomes "_", since
// zip tools on Windows read it as a folder separator (so "..\.." would climb).
QvString entryNamePart(const QvString& name)
{
    QvString part = name;
    // Replaces only when find reports a position (>= 0): "a\b.txt" becomes "a_b.txt".
    if (part.find(u"\\") >= 0) (void)part.replaceAll(QvString(u"\\"), QvString(u"_"));
    return part;
}

// Zip entry names use "/"; a name without archive folder gets no leading "/".
QvString joinedEntryName(const QvString& archiveFolder, const QvString& name)
{
    // Only the name part is cleaned, and the archive folder is used as given: "docs" and "x.txt"
    // make "docs/x.txt", while an empty folder makes "x.txt".
    if (archiveFolder.getLength() == 0) return entryNamePart(name);
    return archiveFolder + u"/" + entryNamePart(name);
}

bool isDotName(const std::string& name)
{
    // Compared on the native bytes, so only the real "." and ".." entries of a listing are
    // skipped.
    return name == "." || name == "..";
}

bool isFolder(uint32 attributes)
{
    // A directory that is also a reparse point does not count as a folder, so tree walks never
    // follow one.
    return (attributes & QvFile::kAttributeDirectory) != 0 && (attributes & QvFile::kAttributeReparsePoint) == 0;
}

// The entry's attributes without following a link; missingText names the
// failure when it does not exist.
QvResult readAttributes(const QvNativeFilePath& path, const QvChar* missingText, uint32& attributes)
{
    // Existence is checked first, so a missing path fails with missingText naming the path.
    if (QvFile::exists(path).getCode() != QvStatus::eYes)
        return QvResult::errorReturned(QvResult(QvError::eBadParameter, missingText, path.text().getText()),
                                       QV_LOCATION);
    const QvResult read = QvFile::getAttributesNoFollow(path, attributes);
    return read.failed() ? QvResult::errorReturned(read, QV_LOCATION) : read;
}

QvResult checkFilePath(const QvNativeFilePath& path)
{
    uint32 attributes = 0;
    const QvResult read = readAttributes(path, u"File path '%s' does not exist", attributes);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    // The link check comes before the folder check, so a link to a folder is reported as a link.
    if ((attributes & QvFile::kAttributeReparsePoint) != 0)
        return QvResult::errorReturned(
            QvResult(QvError::eBadFormat, u"'%s' is a symbolic link", path.text().getText()), QV_LOCATION);
    if ((attributes & QvFile::kAttributeDirectory) != 0)
        return QvResult::errorReturned(QvResult(QvError::eBadFormat, u"'%s' is a folder", path.text().getText()),
                                       QV_LOCATION);
    return read;
}

QvResult checkFolderPath(const QvNativeFilePath& path)
{
    uint32 attributes = 0;
    const QvResult read = readAttributes(path, u"Directory '%s' does not exist", attributes);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    if (!isFolder(attributes))
        return QvResult::errorReturned(QvResult(QvError::eBadFormat, u"'%s' is no folder", path.text().getText()),
                                       QV_LOCATION);
    return read;
}

} // namespace

// Compares by source path, then entry name, then native source, so two entries are equal only when
// all three match. The same file under two entry names, or two files under one entry name, are
// both kept.
bool ArchiveSchema::EntryOrder::operator()(const Entry& left, const Entry& right) const
{
    if (left.sourcePath < right.sourcePath) return true;
    if (right.sourcePath < left.sourcePath) return false;
    if (left.entryName < right.entryName) return true;
    if (right.entryName < left.entryName) return false;
    return left.source < right.source;
}

ArchiveSchema::ArchiveSchema(const QvString& archivePath) : _archivePath(archivePath) {}

ArchiveSchema::~ArchiveSchema() = default;

QvResult ArchiveSchema::addFile(const QvString& filePath, const QvString& archiveFolder)
{
    QvString name;
    // Only the path's file name part joins the archive folder to form the entry name.
    QvFileSpec::getPart(name, QvFileSpec::eFileName, filePath);
    const QvResult added = _addFile(QvNativeFilePath(filePath), joinedEntryName(archiveFolder, name));
    return added.failed() ? QvResult::errorReturned(added, QV_LOCATION) : added;
}

QvResult ArchiveSchema::addDirectory(const QvString& folderPath, const QvString& archiveFolder,
                                     const QvString& pattern)
{
    const QvNativeFilePath folder(folderPath);
    const QvResult checked = checkFolderPath(folder);
    if (checked.failed()) return QvResult::errorReturned(checked, QV_LOCATION);
    // Files that cannot be added are logged and skipped by _addFilesOf without failing this call;
    // only a bad folder path fails it.
    _addFilesOf(folder, archiveFolder, pattern);
    return QvResult(QvError::eNoError);
}

QvResult ArchiveSchema::addDirectoryTree(const QvString& folderPath, const QvString& archiveFolder,
                                         const QvString& pattern)
{
    const QvResult walked = _addTree(QvNativeFilePath(folderPath), archiveFolder, pattern);
    return walked.failed() ? QvResult::errorReturned(walked, QV_LOCATION) : walked;
}

std::vector<ArchiveSchema::Entry> ArchiveSchema::getEntries() const
{
    // Returns a copy in the set's order, not the order in which the files were added.
    return std::vector<Entry>(_entries.begin(), _entries.end());
}

QvResult ArchiveSchema::_addFile(const QvNativeFilePath& filePath, const QvString& entryName)
{
    const QvResult checked = checkFilePath(filePath);
    if (checked.failed()) return QvResult::errorReturned(checked, QV_LOCATION);
    Entry entry{filePath.text(), entryName, filePath};
    // A duplicate is reported before the limit is checked, so at kMaxEntries adding an entry
    // already held gives eExists, not eTooMany.
    if (_entries.count(entry) != 0) return QvResult::errorReturned(QvError::eExists, QV_LOCATION);
    if (_entries.size() >= kMaxEntries)
        return QvResult::makeError(QvError::eTooMany, u"The archive holds the most files it can", QV_LOCATION);
    _entries.insert(std::move(entry));
    return QvResult(QvError::eNoError);
}

// Each found name is opened by its own bytes; its text, with U+FFFD for bytes
// that are not UTF-8, makes the entry name.
void ArchiveSchema::_addFilesOf(const QvNativeFilePath& folderPath, const QvString& archiveFolder,
                                const QvString& pattern)
{
    QvFileFind find(folderPath, pattern);
    QvString name;
    std::string nativeName;
    while (find.getNext(name, nativeName).succeeded()) {
        if (isDotName(nativeName)) continue;
        const QvNativeFilePath path = folderPath.joined(nativeName);
        const QvResult added = _addFile(path, joinedEntryName(archiveFolder, name));
        // A duplicate is passed over silently, as is a folder that matches the pattern (which
        // _addFile refuses). Any other failure is logged and the listing goes on.
        if (added.succeeded() || added.getCode() == QvError::eExists) continue;
        uint32 attributes = 0;
        if (QvFile::getAttributesNoFollow(path, attributes).succeeded() && isFolder(attributes)) continue;
        added.logWarning(u"'%s' is left out of the archive", path.text().getText());
    }
}

QvResult ArchiveSchema::_addTree(const QvNativeFilePath& folderPath, const QvString& archiveFolder,
                                 const QvString& pattern)
{
    const QvResult checked = checkFolderPath(folderPath);
    if (checked.failed()) return QvResult::errorReturned(checked, QV_LOCATION);
    _addFilesOf(folderPath, archiveFolder, pattern);
    // Subfolders are found with "*.*" whatever the pattern, so the pattern filters files only and
    // a folder whose name does not match is still walked.
    QvFileFind find(folderPath, u"*.*");
    QvString name;
    std::string nativeName;
    while (find.getNext(name, nativeName).succeeded()) {
        if (isDotName(nativeName)) continue;
        const QvNativeFilePath path = folderPath.joined(nativeName);
        uint32 attributes = 0;
        const QvResult read = QvFile::getAttributesNoFollow(path, attributes);
        if (read.failed()) {
            // One name that cannot be read (gone meanwhile) must not end the walk.
            read.logWarning(u"'%s' is left out of the archive", path.text().getText());
            continue;
        }
        // The subfolder's entries go under the archive folder joined with its cleaned name, such
        // as "docs/sub". A subfolder that fails its check is passed over, and the parent's walk
        // goes on.
        if (isFolder(attributes)) _addTree(path, joinedEntryName(archiveFolder, name), pattern);
    }
    return QvResult(QvError::eNoError);
}
