/*
 * Streams one zip entry to the output. begin records the header offset, the UTF-8 name and the
 * file's metadata, and opens a raw deflate stream. write emits the local header before the first
 * data, then pushes bytes through deflate into a 32768-byte buffer that goes to the output each
 * time it fills. finish drains the stream, writes the data descriptor and keeps the CRC, the sizes
 * and the text flag for makeCentralRecord. The order is begin, any number of writes, finish, then
 * makeCentralRecord. write and finish answer eBadState when no stream is open, which is also the
 * case after finish.
 */
#include "wizard/lib/Zip/LocalFile.h"

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Zip/ZipEntryName.h"
#include "wizard/lib/Zip/ZipFieldWriter.h"
#include "wizard/lib/Zip/ZipFormat.h"
#include "wizard/lib/Zip/ZipOutput.h"

namespace {

constexpr int kDeflateLevel = 9;
constexpr int kRawDeflateWindowBits = -15;  // negative: no zlib header or trailer
constexpr int kMemoryLevel = 8;

// Wraps a zlib return code in a QvResult that names the call, at the location the caller passes
// through QV_LOCATION.
QvResult zlibFailed(int32 code, const QvChar* call, int zlibResult, const char* file, int32 line,
                    const char* function)
{
    return QvResult::errorReturned(QvResult(code, u"%s returned %d", call, zlibResult), file, line, function);
}

} // namespace

LocalFile::LocalFile(ZipOutput& output, const ZipLimits& limits) : _output(output), _limits(limits) {}

LocalFile::~LocalFile()
{
    _endStream();
}

void LocalFile::_endStream()
{
    // The guard lets this run more than once. After finish or a failed deflate the stream is
    // already released, and the destructor calls this again.
    if (!_streamInitialized) return;
    deflateEnd(&_stream);
    _streamInitialized = false;
}

QvResult LocalFile::begin(const QvString& entryName, const FileInfo& info)
{
    if (const QvResult named = checkZipEntryName(entryName); named.failed())
        return QvResult::errorReturned(named, QV_LOCATION);
    // The offset is taken before anything is written, so the central record can point back at this
    // header. It must fit the 32-bit offset field.
    _localHeaderOffset = _output.getPosition();
    if (_localHeaderOffset > _limits.maxFieldValue)
        return QvResult::makeError(QvError::eTooLong, u"The zip file is too large for another entry", QV_LOCATION);

    uint32 nameBytes = 0;
    // With no buffer, this call only measures the UTF-8 length. The conversion below then fills
    // the buffer, and the resize after it keeps _name at the count the conversion reports.
    entryName.toUTF8(nullptr, 0, &nameBytes, false);
    if (nameBytes > _limits.maxNameBytes)
        return QvResult::makeError(QvError::eTooLong, u"The entry name is too long", QV_LOCATION);
    _name.resize(nameBytes);
    if (nameBytes > 0) {
        const QvResult converted = entryName.toUTF8(_name.data(), nameBytes, &nameBytes, false);
        if (converted.failed()) return QvResult::errorReturned(converted, QV_LOCATION);
        _name.resize(nameBytes);
    }

    _dosTime = info.getDosTime();
    _dosDate = info.getDosDate();
    _externalAttributes = info.getExternalAttributes();
    _buffer.resize(kOutputBufferSize);

    // The stream is zeroed so that zalloc, zfree and opaque are null, which makes zlib use its
    // default allocator.
    _stream = z_stream{};
    const int initialized =
        deflateInit2(&_stream, kDeflateLevel, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (initialized != Z_OK) return zlibFailed(QvError::eIOError, u"deflateInit2_()", initialized, QV_LOCATION);
    _streamInitialized = true;
    // The output window is the whole buffer. _writeBuffer restores it after each flush.
    _stream.next_out = _buffer.data();
    _stream.avail_out = kOutputBufferSize;
    return QvResult(QvError::eNoError);
}

void LocalFile::_putEntryFields(ZipFieldWriter& writer, uint32 crc, uint32 compressedSize,
                                uint32 uncompressedSize) const
{
    writer.putUInt16(ZipFormat::kVersionNeeded);
    writer.putUInt16(ZipFormat::kGeneralPurposeFlags);
    writer.putUInt16(ZipFormat::kMethodDeflate);
    writer.putUInt16(_dosTime);
    writer.putUInt16(_dosDate);
    writer.putUInt32(crc);
    writer.putUInt32(compressedSize);
    writer.putUInt32(uncompressedSize);
    // begin limited the name to maxNameBytes, which fits 16 bits with the default limits.
    writer.putUInt16(static_cast<uint16>(_name.size()));
    writer.putUInt16(0);  // extra field length
}

QvResult LocalFile::_writeLocalHeader()
{
    ZipFieldWriter header(ZipFormat::kLocalHeaderSize + _name.size());
    header.putUInt32(ZipFormat::kLocalHeaderSignature);
    _putEntryFields(header, 0, 0, 0);  // CRC and sizes follow in the descriptor
    header.putBytes(_name.data(), _name.size());
    const QvResult written = _output.write(header.bytes().data(), static_cast<uint32>(header.bytes().size()));
    if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
    // The flag is set only after the output accepts the header, so whichever of write and finish
    // comes first emits it, and only once.
    _localHeaderWritten = true;
    return written;
}

QvResult LocalFile::write(const uint8* bytes, uint32 count)
{
    if (!_streamInitialized) return QvResult::errorReturned(QvError::eBadState, QV_LOCATION);
    if (!_localHeaderWritten) {
        const QvResult written = _writeLocalHeader();
        if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
    }
    // With count 0, nothing reaches deflate or the CRC, but the header above is still written, so
    // an empty file still gets a whole entry.
    if (count == 0) return QvResult(QvError::eNoError);
    // The CRC covers the uncompressed bytes and chains from the previous value. _crc starts at 0,
    // which is crc32's initial value.
    _crc = static_cast<uint32>(crc32(_crc, bytes, count));
    _stream.next_in = const_cast<Bytef*>(bytes);  // zlib's input pointer is not const
    _stream.avail_in = count;
    const QvResult deflated = _deflate(Z_NO_FLUSH);
    return deflated.failed() ? QvResult::errorReturned(deflated, QV_LOCATION) : deflated;
}

QvResult LocalFile::_deflate(int flush)
{
    for (;;) {
        const int result = ::deflate(&_stream, flush);
        // Z_BUF_ERROR only means that no progress was possible with the current buffers, as when
        // the input is used up, so it is not treated as a failure here.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            _endStream();
            return zlibFailed(QvError::eIOError, u"deflate()", result, QV_LOCATION);
        }
        // The check runs after every deflate round, so totals past a 32-bit field are refused
        // before more output is written.
        const QvResult sizes = _checkSizes();
        if (sizes.failed()) return QvResult::errorReturned(sizes, QV_LOCATION);
        // A full buffer may mean deflate holds more output, so the buffer is written out and
        // deflate runs again.
        if (_stream.avail_out == 0) {
            const QvResult written = _writeBuffer();
            if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
            continue;
        }
        // Room is left in the buffer: deflate has taken all input.
        if (flush != Z_FINISH || result == Z_STREAM_END) return QvResult(QvError::eNoError);
        if (result == Z_BUF_ERROR) {  // no progress possible: the stream can never end
            _endStream();
            return zlibFailed(QvError::eIOError, u"deflate()", result, QV_LOCATION);
        }
    }
}

QvResult LocalFile::_checkSizes() const
{
    if (_stream.total_in > _limits.maxFieldValue || _stream.total_out > _limits.maxFieldValue)
        return QvResult::makeError(QvError::eTooLong, u"The file is too large for a zip entry", QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult LocalFile::_writeBuffer()
{
    // For example, with 100 bytes of room left, 32768 - 100 = 32668 bytes go to the output.
    const uint32 used = kOutputBufferSize - _stream.avail_out;
    if (used > 0) {
        const QvResult written = _output.write(_buffer.data(), used);
        if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
    }
    _stream.next_out = _buffer.data();
    _stream.avail_out = kOutputBufferSize;
    return QvResult(QvError::eNoError);
}

QvResult LocalFile::finish()
{
    if (!_streamInitialized) return QvResult::errorReturned(QvError::eBadState, QV_LOCATION);
    if (!_localHeaderWritten) {
        const QvResult written = _writeLocalHeader();
        if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
    }
    const QvResult deflated = _deflate(Z_FINISH);
    if (deflated.failed()) return QvResult::errorReturned(deflated, QV_LOCATION);
    const QvResult rest = _writeBuffer();
    if (rest.failed()) return QvResult::errorReturned(rest, QV_LOCATION);

    // The totals are read before deflateEnd releases the stream.
    _compressedSize = _stream.total_out;
    _uncompressedSize = _stream.total_in;
    // zlib's judgement on whether the data is text becomes bit 0 of the central record's internal
    // attributes.
    _internalAttributes = _stream.data_type == Z_TEXT ? 1 : 0;
    // The flag is cleared before deflateEnd, so the destructor does not end the stream a second
    // time, even when deflateEnd fails.
    _streamInitialized = false;
    if (const int ended = deflateEnd(&_stream); ended != Z_OK)
        return zlibFailed(QvError::eUnexpected, u"deflateEnd()", ended, QV_LOCATION);

    ZipFieldWriter descriptor(ZipFormat::kDataDescriptorSize);
    descriptor.putUInt32(ZipFormat::kDataDescriptorSignature);
    descriptor.putUInt32(_crc);
    // The casts keep the low 32 bits. _checkSizes has already refused totals above maxFieldValue.
    descriptor.putUInt32(static_cast<uint32>(_compressedSize));
    descriptor.putUInt32(static_cast<uint32>(_uncompressedSize));
    const QvResult written =
        _output.write(descriptor.bytes().data(), static_cast<uint32>(descriptor.bytes().size()));
    return written.failed() ? QvResult::errorReturned(written, QV_LOCATION) : written;
}

std::vector<uint8> LocalFile::makeCentralRecord() const
{
    // Uses the CRC, sizes and internal attributes that finish stored, so it is only meaningful
    // after finish.
    ZipFieldWriter record(ZipFormat::kCentralRecordSize + _name.size());
    record.putUInt32(ZipFormat::kCentralRecordSignature);
    record.putUInt16(ZipFormat::kVersionMadeBy);
    _putEntryFields(record, _crc, static_cast<uint32>(_compressedSize), static_cast<uint32>(_uncompressedSize));
    record.putUInt16(0);  // comment length
    record.putUInt16(0);  // disk number start
    record.putUInt16(_internalAttributes);
    record.putUInt32(_externalAttributes);
    // begin refused offsets above maxFieldValue, so the offset fits the 32-bit field.
    record.putUInt32(static_cast<uint32>(_localHeaderOffset));
    record.putBytes(_name.data(), _name.size());
    return record.bytes();
}
