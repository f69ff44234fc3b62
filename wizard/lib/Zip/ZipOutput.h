#pragma once
// The zip file while it is written. Its bytes go to a new file with a
// temporary name beside the zip's path (created exclusively with mode 0600,
// opened without following links), which only commit renames to the zip's
// name, replacing what was there. Until then nothing exists under the zip's
// name, and discarding, or destroying the object before commit, removes the
// temporary file: a failed archive is never left half written.

#include <optional>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/Strings/QvString.h"

class ZipOutput
{
public:
    // failOneWriteAt: the test seam of ZipSettings.
    explicit ZipOutput(std::optional<uint64> failOneWriteAt = std::nullopt);
    // discard().
    ~ZipOutput();
    ZipOutput(const ZipOutput&) = delete;
    ZipOutput& operator=(const ZipOutput&) = delete;

    // Makes the temporary file in the zip's folder. Failures of the file calls
    // are answered with context and leave nothing behind.
    QvResult create(const QvString& zipPath);
    // Writes all bytes at the end of the file. After a failure the file may hold
    // some of them: truncate back to a known offset.
    QvResult write(const void* bytes, uint32 count);
    // The offset of the next byte written.
    uint64 getPosition() const { return _position; }
    // The file ends at the offset, and the next write goes there.
    QvResult truncate(uint64 offset);
    // Flushes and closes the file and renames it to the zip's name. On failure
    // the temporary file is removed and the zip's name left as it was.
    QvResult commit();
    // Closes and removes the temporary file; failures are logged at level 2.
    void discard();

private:
    QvFile _file;
    QvString _zipPath;
    QvString _temporaryPath;  // empty when there is nothing to remove
    uint64 _position = 0;
    std::optional<uint64> _failOneWriteAt;
};
