#pragma once
// Writes a zip archive in one pass: open, addFile for each file, close. Each
// entry is the file's bytes compressed with raw deflate (level 9) between a
// local header and a data descriptor; close writes the central directory and
// the end record. Names are UTF-8 (flag bit 11) with "/" between folders.
//
// The archive is written under a temporary name beside its path and appears
// under its own name only when close succeeds, replacing what was there. A
// failed archive, or a Zipper destroyed without close, leaves nothing behind;
// an entry that fails leaves no trace in the archive. No ZIP64: past 65535
// entries or a 32-bit size or offset, the entry is refused (ZipSettings).
//
// Source files are opened without following a symbolic link and only when
// they are regular files, so a FIFO never blocks the writer. A Zipper is used
// by one thread at a time.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/lib/Zip/ZipSettings.h"

class QvNativeFilePath;
class QvString;
class ZipInternal;

class Zipper
{
public:
    Zipper();
    explicit Zipper(const ZipSettings& settings);
    ~Zipper();
    Zipper(const Zipper&) = delete;
    Zipper& operator=(const Zipper&) = delete;

    // Starts the archive at the path. eBadState (parameter check
    // "!_zipInProgress") when one is in progress; a failure to create the file is
    // answered with context and leaves this Zipper marked in progress.
    QvResult open(const QvString& path);
    // Adds the file under the entry name. Parameter checks, nothing written:
    // eBadParameter "QvFile::exists(filePath) == QvStatus::eYes" for a missing
    // source, eBadState "_zipInProgress" or "_zipFile != 0" without an open
    // archive; eBadParameter for an entry name that ZipEntryName's rule refuses
    // (empty, absolute, or with an empty, "." or ".." folder). A source that cannot be opened (a link, a FIFO, a device: not a
    // regular file) or read, or that passes the limits (eTooMany, eTooLong),
    // fails with context and adds nothing.
    QvResult addFile(const QvString& filePath, const QvString& entryName);
    // The same for a source in its native bytes (a found name that is not UTF-8).
    QvResult addFile(const QvNativeFilePath& filePath, const QvString& entryName);
    // Finishes the archive and gives it its name. eBadState (parameter check
    // "_zipInProgress") without open, "_canFinalizeArchive" when no file was
    // added; these and any other failure leave no file. Afterwards the Zipper
    // can open another archive.
    QvResult close();

private:
    ZipSettings _settings;
    std::shared_ptr<ZipInternal> _zipFile;
    bool _zipInProgress = false;
};
