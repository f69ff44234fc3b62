/*
 * Builds the archive's central directory in memory. append grows the store as needed, copies the
 * record to the store's end, and counts the record. write takes the output's position as the
 * directory's offset, writes the stored records, then writes the end record with the count, size
 * and offset.
 */
#include "wizard/lib/Zip/CentralDirectory.h"

#include "wizard/lib/Zip/ZipFieldWriter.h"
#include "wizard/lib/Zip/ZipFormat.h"
#include "wizard/lib/Zip/ZipOutput.h"

QvResult CentralDirectory::append(const std::vector<uint8>& record)
{
    const uint32 size = _records.getSize();
    const auto recordSize = static_cast<uint32>(record.size());
    // The store alone grows in steps of 1024 bytes; doubling keeps a large
    // directory from being copied again and again.
    if (size + recordSize > _records.getCapacity()) {
        const uint64 doubled = uint64{_records.getCapacity()} * 2;
        const uint32 wanted = doubled > size + recordSize && doubled < 0xFFFFFC00u ? static_cast<uint32>(doubled)
                                                                                    : size + recordSize;
        if (const int32 reserved = _records.reserve(wanted); qvFailed(reserved))
            return QvResult::errorReturned(reserved, QV_LOCATION);
    }
    // The record is written at offset size, which is the end of the data stored so far.
    const QvResult written = _records.write(record.data(), recordSize, size);
    if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
    _size += recordSize;
    ++_count;
    return written;
}

QvResult CentralDirectory::write(ZipOutput& output)
{
    _offset = output.getPosition();
    // With no records, only the end record is written, with a count and size of zero.
    if (_size > 0) {
        const QvResult written = output.write(_records.getData(), static_cast<uint32>(_size));
        if (written.failed()) return QvResult::errorReturned(written, QV_LOCATION);
    }
    ZipFieldWriter end(ZipFormat::kEndRecordSize);
    end.putUInt32(ZipFormat::kEndRecordSignature);
    end.putUInt16(0);  // this disk
    end.putUInt16(0);  // disk where the directory starts
    // The count goes into both the entries-on-this-disk and total-entries fields.
    end.putUInt16(static_cast<uint16>(_count));
    end.putUInt16(static_cast<uint16>(_count));
    end.putUInt32(static_cast<uint32>(_size));
    // The offset is the output position taken before the records were written.
    end.putUInt32(static_cast<uint32>(_offset));
    end.putUInt16(0);  // comment length
    const QvResult written = output.write(end.bytes().data(), static_cast<uint32>(end.bytes().size()));
    return written.failed() ? QvResult::errorReturned(written, QV_LOCATION) : written;
}
