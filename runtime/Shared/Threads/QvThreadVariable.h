#pragma once
// Thread-local slots taken from the operating system at run time: each thread
// sees only the value it stored in a slot. A slot index is -1 while no slot is
// held. Values are borrowed pointers; the slot never owns or frees them.

#include "runtime/Shared/Code/QvResult.h"

class QvThreadVariable
{
public:
    static constexpr int32 kNoSlot = -1;

    using Destructor = void (*)(void* value);

    // Takes a new slot and stores its index in slot: eNoError; when no slot is
    // left the index becomes -1 and the answer is eNoMemory. A destructor, when
    // given, is called with a thread's non-null value when that thread ends.
    static QvResult allocate(int32& slot, Destructor destructor = nullptr);
    // Gives the slot back: eNoError, eBadParameter for -1, or the mapped system error.
    static QvResult release(int32 slot);
    // The calling thread's value: eNoError with a value; eNotInitialized when the
    // thread stored nothing (or null) in the slot, or the slot index is -1.
    static QvResult get(int32 slot, void*& value);
    // Stores the calling thread's value: eNoError; eNotInitialized for slot -1;
    // else the mapped system error.
    static QvResult set(int32 slot, void* value);
};
