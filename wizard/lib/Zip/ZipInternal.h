#pragma once
// The archive between Zipper::open and Zipper::close: the zip output, the
// central directory of the entries written so far and whether one has been
// added completely.
//
// An entry that fails is rolled back: the zip file is cut at the entry's local
// header, so it leaves no bytes and no directory record, and the entries
// before and after it stay intact. Should the cut itself fail, the archive is
// damaged: later entries and finalize fail, and no zip is made.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/lib/Zip/CentralDirectory.h"
#include "wizard/lib/Zip/ZipSettings.h"

class FileInfo;
class LocalFile;
class QvFile;
class QvString;
class ZipOutput;

class ZipInternal
{
public:
    static constexpr uint32 kReadChunkSize = 2048;

    ZipInternal(std::unique_ptr<ZipOutput> output, const ZipLimits& limits);
    // Drops the output, which removes an unfinished zip.
    ~ZipInternal();
    ZipInternal(const ZipInternal&) = delete;
    ZipInternal& operator=(const ZipInternal&) = delete;

    // Writes one entry from the open source, read in chunks of 2048 bytes until
    // a short read. eBadParameter (parameter check) when the source is not open,
    // eTooMany when the archive holds the most entries it can, eTooLong when the
    // entry or the directory after it would pass a 32-bit field; read, write and
    // deflate failures with context. On failure the entry is rolled back.
    QvResult addFile(const FileInfo& info, const QvString& entryName, QvFile& source);
    // Writes the central directory and the end record and commits the zip under
    // its name. eBadState (parameter check "_canFinalizeArchive") when no entry
    // was added completely; then, as after any failure, no zip is left.
    QvResult finalize();

private:
    QvResult _writeEntry(LocalFile& entry, const FileInfo& info, const QvString& entryName, QvFile& source);
    QvResult _rollBack(uint64 offset, const QvResult& failure);

    std::unique_ptr<ZipOutput> _output;
    CentralDirectory _directory;
    ZipLimits _limits;
    bool _canFinalizeArchive = false;
    bool _damaged = false;
};
