#pragma once
// The runtime's single log call and its helpers.
//
// Levels: 0 debug, 1 information, 2 warning, 3 error, 4 (no line), 5 statistics,
// 6 critical. Function and component are wide texts or null.

#include "runtime/Shared/Code/QvTypes.h"

class QvString;

class QvDebug
{
public:
    static void logMessage(int32 level, const QvChar* function, const QvChar* component,
                           const QvChar* format, ...);
    // out = prefix (empty when null) + ", " + lower-cased base name of file + ":" + line,
    // the appended part cut to 255 characters.
    static void formatLocation(QvString& out, const QvChar* prefix, const char* file, int32 line);
    // Logs "Assertion failure at %s" at level 6.
    static void logAssertion(const QvChar* location);
};
