/*
 * Follows the frame-pointer chain from the given frame, reading each two-word record with
 * readMemory and probing each return address with isReadable, so the walk ends at the first frame
 * that does not check out.
 */
#include "platform/crash/StackWalker.h"

#include "platform/crash/SafeMemoryReader.h"

namespace platform::crash {

size_t walkStack(uintptr_t framePointer, uintptr_t instructionAddress, uintptr_t* addresses, size_t capacity)
{
    if (addresses == nullptr || capacity == 0) return 0;
    size_t count = 0;
    // The faulting instruction always comes first; with a capacity of 1 the answer is 1 and no
    // memory is read.
    addresses[count++] = instructionAddress;
    uintptr_t frame = framePointer;
    while (count < capacity) {
        uintptr_t record[2] = {}; // saved frame pointer, return address
        if (readMemory(frame, record, sizeof record) != sizeof record) break;
        const uintptr_t nextFrame = record[0];
        const uintptr_t returnAddress = record[1];
        if (!isReadable(returnAddress, 4)) break;
        addresses[count++] = returnAddress;
        // The return address of this frame is already kept; only the step to a frame that is not
        // strictly higher is refused, which also ends on a null saved pointer.
        if (nextFrame <= frame) break;
        frame = nextFrame;
    }
    return count;
}

} // namespace platform::crash
