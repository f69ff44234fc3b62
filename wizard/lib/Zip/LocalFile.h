#pragma once
// One entry while it is written: the local header, the file's bytes through
// raw deflate (zlib, level 9) and the data descriptor, and afterwards the
// entry's central directory record. Lives for one addFile.
//
// The local header carries zeros for the CRC and the sizes (flag bit 3); the
// real values follow the data in the descriptor and go into the central
// record. Compressed output collects in a buffer of 32768 bytes, so memory use
// does not depend on the file's size.

#include <string>
#include <vector>

#include <zlib.h>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/lib/Zip/FileInfo.h"
#include "wizard/lib/Zip/ZipSettings.h"

class QvString;
class ZipFieldWriter;
class ZipOutput;

class LocalFile
{
public:
    static constexpr uint32 kOutputBufferSize = 32768;

    LocalFile(ZipOutput& output, const ZipLimits& limits);
    // Ends the deflate stream when it is still open.
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Takes the output's position as the local header's offset, the entry name
    // in UTF-8 and the file's time and attributes, and starts the deflate stream
    // (failure: eIOError). eTooLong when the name or the offset passes the limits,
    // eBadParameter for a name that ZipEntryName's rule refuses.
    QvResult begin(const QvString& entryName, const FileInfo& info);
    // Writes the local header before the first bytes (also for none), then
    // compresses the bytes. eIOError for a deflate failure, eTooLong when the
    // entry's sizes pass the limits, and the output's failures.
    QvResult write(const uint8* bytes, uint32 count);
    // Ends the stream (eIOError for a deflate failure, eUnexpected when it
    // cannot be released) and writes the rest of the data and the descriptor.
    QvResult finish();

    // After finish: the entry's central directory record.
    std::vector<uint8> makeCentralRecord() const;
    uint64 getLocalHeaderOffset() const { return _localHeaderOffset; }

private:
    // The fields that the local header and the central record share, from the
    // version needed to the extra field's length.
    void _putEntryFields(ZipFieldWriter& writer, uint32 crc, uint32 compressedSize, uint32 uncompressedSize) const;
    QvResult _writeLocalHeader();
    // Runs deflate over the pending input with the flush mode, writing the
    // buffer each time it fills; with Z_FINISH until the stream ends.
    QvResult _deflate(int flush);
    QvResult _writeBuffer();
    QvResult _checkSizes() const;
    void _endStream();

    ZipOutput& _output;
    const ZipLimits& _limits;
    std::string _name;  // UTF-8
    uint16 _dosTime = 0;
    uint16 _dosDate = 0;
    uint32 _externalAttributes = 0;
    uint16 _internalAttributes = 0;
    uint64 _localHeaderOffset = 0;
    uint32 _crc = 0;
    uint64 _compressedSize = 0;
    uint64 _uncompressedSize = 0;
    z_stream _stream{};
    bool _streamInitialized = false;
    bool _localHeaderWritten = false;
    std::vector<uint8> _buffer;
};
