#pragma once
// How the calling thread appears in log records: its log name when one is set,
// else the decimal form of its per-thread number (the CoGetCurrentProcess number,
// handed out on the thread's first use). Both live in thread-local storage.

#include <cstddef>
#include <string_view>

#include "runtime/Shared/Code/QvTypes.h"

class QvCompactString;

class QvThreadLogIdentity
{
public:
    QvThreadLogIdentity() = delete;

    // Stores a copy of the name; false (and no name) for a null name or when the
    // copy cannot be made.
    static bool setName(const QvChar* name);
    // Forgets the thread's name.
    static void clearName();
    // out = the name and true; without a name the decimal per-thread number and false.
    static bool getName(QvCompactString& out);
    // The same text without a copy, zero-terminated: valid on the calling thread
    // until its name changes or the thread ends.
    static std::u16string_view getNameText();
    // The thread's per-thread number, counted from 1 for the process.
    static uint32 serialNumber();

    // For the crash handler, inside a signal handler: copies the thread's log text
    // (its name, else its number when the thread has asked for it before, else
    // nothing) into buffer, cut and terminated, and answers its length. Allocates
    // nothing and takes no lock.
    static std::size_t copyForCrashReport(QvChar* buffer, std::size_t capacity);
};
