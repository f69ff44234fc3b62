#pragma once
// The central directory of the archive being written: the records of the
// entries added so far, kept in memory (46 bytes and the name each) until the
// archive is finished, and the end record that points at them.

#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Memory/QvMemStore.h"

class ZipOutput;

class CentralDirectory
{
public:
    // Appends one entry's record; eNoMemory when the store cannot grow.
    QvResult append(const std::vector<uint8>& record);

    uint32 getCount() const { return _count; }
    uint64 getSize() const { return _size; }

    // Writes the records at the output's position, which becomes the
    // directory's offset, then the end record. The caller has kept count, size
    // and offset inside their fields.
    QvResult write(ZipOutput& output);

private:
    QvMemStore _records;
    uint64 _size = 0;
    uint32 _count = 0;
    uint64 _offset = 0;
};
