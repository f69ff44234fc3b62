// libFuzzer target for the reader: the input is both the bytes and a script of
// reads over a window of them; no read may leave the window or the block.
#include <cstdint>
#include <cstdlib>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Strings/QvString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 1 << 16) return 0;
    const uint32 start = data[0] % 8;
    const uint32 end = data[1] % 64;
    QvMemBlock block(data + 2, static_cast<uint32>(size - 2));
    QvMemReader reader(block, start, end);

    for (size_t step = 0; step < size - 2; ++step) {
        const uint32 before = reader.getPosition();
        int32 code = QvError::eNoError;
        uint8 byte = 0;
        uint16 word = 0;
        uint32 dword = 0;
        uint64 qword = 0;
        uint8 buffer[16];
        QvString text;
        switch (data[2 + step] % 8) {
        case 0: code = reader.readByte(&byte); break;
        case 1: code = reader.readUInt16(&word); break;
        case 2: code = reader.readUInt32(&dword, data[step] & 1); break;
        case 3: code = reader.readUInt64(&qword); break;
        case 4: code = reader.readBytes(buffer, data[step] % 17); break;
        case 5: code = reader.readString(text); break;
        case 6: code = reader.skip(data[step] % 9); break;
        default: code = reader.setPosition(data[step] % 80); break;
        }
        if (code == QvError::eEnd && (data[2 + step] % 8) < 6 && reader.getPosition() != before) std::abort();
        if (reader.getPosition() > reader.getLength()) std::abort();
    }
    return 0;
}
