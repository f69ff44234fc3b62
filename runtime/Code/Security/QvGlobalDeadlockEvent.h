#pragma once
// Tells a watchdog process that this process saw a deadlock. The watchdog
// creates a manual-reset event in the "Global\" namespace named by the first
// three letters (lower case) of the executable's name, "_", and the hexadecimal
// id of the top-most ancestor process whose name starts with those letters;
// the deadlock reports of QvMutex and QvThread set it when it exists.
// (Named kernel objects live in this process here, so the watchdog's stand-in
// must be a part of it.)

#include "runtime/Shared/Code/QvTypes.h"

class QvGlobalDeadlockEvent
{
public:
    QvGlobalDeadlockEvent() = delete;

    // Sets the watchdog event when it exists; creates none.
    static void setGlobalDeadlockEvent();
};

// The top-most ancestor, starting with the process itself, of an unbroken chain
// of processes whose names, lower-cased, start with the (lower-case) prefix;
// 0 when the process is not found or its own name does not match. Process
// names are the kernel's, cut to 15 characters.
uint32 findOSDParent(uint32 processId, const QvChar* prefix);
