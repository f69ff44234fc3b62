#pragma once
// One log record: the level and six texts, in the order in which every record
// receiver gets them. Copies are deep.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvCompactString.h"

struct QvLogEntry
{
    // Level 0 with six empty texts.
    QvLogEntry() = default;
    // A null text gives an empty one; a text that cannot be stored (out of memory)
    // stays empty.
    QvLogEntry(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
               const QvChar* function, const QvChar* component, const QvChar* message);

    int32 level = 0;
    QvCompactString time;
    QvCompactString process;
    QvCompactString thread;
    QvCompactString function;
    QvCompactString component;
    QvCompactString message;
};
