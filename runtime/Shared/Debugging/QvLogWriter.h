#pragma once
// A receiver of finished log text (a log file), for the header line that
// QvDebug::writeLogFileHeader writes outside the log call.

#include "runtime/Shared/Code/QvTypes.h"

class QvLogWriter
{
public:
    virtual ~QvLogWriter() = default;

    virtual void write(const QvChar* text) = 0;

protected:
    QvLogWriter() = default;
    QvLogWriter(const QvLogWriter&) = default;
    QvLogWriter& operator=(const QvLogWriter&) = default;
};
