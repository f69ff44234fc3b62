/*
 * Builds a record by initialising each compact string member from its text, with the level
 * alongside.
 */
#include "runtime/Shared/Debugging/QvLogEntry.h"

QvLogEntry::QvLogEntry(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                       const QvChar* function, const QvChar* component, const QvChar* message)
    : level(level), time(time), process(process), thread(thread), function(function),
      component(component), message(message)
{
}
