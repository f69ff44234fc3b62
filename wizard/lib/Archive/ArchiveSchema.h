#pragma once
// What goes into one zip archive, collected before anything is written: pairs
// of a source file path and the entry name it gets, from single files, the
// files of a folder that match a pattern, or whole folder trees.
//
// The pairs are ordered by source path, then entry name, both compared as
// UTF-16 code units (ordinal, case-sensitive), then by the source's bytes; a
// pair is held once. An entry name is the archive folder, "/" and the file's
// name; the folders of a tree nest with "/". A "\" in a file or folder name
// becomes "_" in the entry name, so that no zip tool reads it as a folder
// separator. At most 65535 pairs are held, as many as a zip holds.
//
// A file found in a folder is opened by the bytes its folder lists it with, so
// that a name that is not valid UTF-8 is packed too; its source path and entry
// name are texts with U+FFFD for the bad bytes.
//
// No symbolic link is followed: a link, to a file or to a folder, is left out
// and a linked folder is not walked. Files found inside folders that are left
// out (links, names gone since they were listed) are logged at level 2;
// folders, "." and ".." are skipped silently. FIFOs and other special files
// pass the schema and are refused by the zip writer when it opens them.

#include <set>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/File/QvNativeFilePath.h"
#include "runtime/Shared/Strings/QvString.h"

class ArchiveSchema
{
public:
    struct Entry
    {
        QvString sourcePath;
        QvString entryName;
        // The source path's bytes, which open the file.
        QvNativeFilePath source;
    };

    static constexpr uint32 kMaxEntries = 0xFFFF;

    explicit ArchiveSchema(const QvString& archivePath);
    virtual ~ArchiveSchema();
    ArchiveSchema(const ArchiveSchema&) = delete;
    ArchiveSchema& operator=(const ArchiveSchema&) = delete;

    // Adds the file as archive folder + "/" + its name. eBadParameter "File path
    // '<path>' does not exist", eBadFormat for a folder or a symbolic link, the
    // failure to read its attributes, eExists when the pair is held already,
    // eTooMany past kMaxEntries; each with context.
    virtual QvResult addFile(const QvString& filePath, const QvString& archiveFolder);
    // Adds the files of the folder whose names match the pattern (QvFileFind's
    // rules), each with addFile. Only the folder's own check decides the result:
    // eBadParameter "Directory '<path>' does not exist", eBadFormat when it is no
    // folder (a link to one included), the failure to read its attributes.
    virtual QvResult addDirectory(const QvString& folderPath, const QvString& archiveFolder,
                                  const QvString& pattern);
    // addDirectory of the folder and, for each subfolder, of the subfolder under
    // archive folder + "/" + its name, all the way down. Only the folder given
    // fails the walk, as addDirectory; a found name whose attributes cannot be
    // read is logged at level 2 and passed over.
    virtual QvResult addDirectoryTree(const QvString& folderPath, const QvString& archiveFolder,
                                      const QvString& pattern);

    const QvString& getArchivePath() const { return _archivePath; }
    std::vector<Entry> getEntries() const;

private:
    struct EntryOrder
    {
        bool operator()(const Entry& left, const Entry& right) const;
    };

    QvResult _addFile(const QvNativeFilePath& filePath, const QvString& entryName);
    void _addFilesOf(const QvNativeFilePath& folderPath, const QvString& archiveFolder, const QvString& pattern);
    QvResult _addTree(const QvNativeFilePath& folderPath, const QvString& archiveFolder, const QvString& pattern);

    QvString _archivePath;
    std::set<Entry, EntryOrder> _entries;
};
