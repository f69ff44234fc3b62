/*
 * Holds do-nothing versions of the local and the remote logging interfaces. Each of their methods
 * discards its arguments and reports eNoError, so a caller never sees a failure from them.
 */
#pragma once
// Logging services that take every call and do nothing; the tests' recording
// services derive from them and override what they record.

#include "wizard/app/CommAgent/ILoggingService.h"
#include "wizard/app/CommAgent/IRemoteLoggingService.h"

namespace qvtest {

// Accepts the file name, the size limits and shutdown without storing anything.
class IgnoringLoggingService : public ILoggingService
{
public:
    QvResult log(int32, const QvChar*, const QvChar*, const QvChar*, const QvChar*, const QvChar*, const QvChar*,
                 int32) override
    {
        return QvResult(QvError::eNoError);
    }
    QvResult setLogFileName(const QvString&) override { return QvResult(QvError::eNoError); }
    QvResult shutdown(int32) override { return QvResult(QvError::eNoError); }
    QvResult setMaxFileSizeKB(uint32) override { return QvResult(QvError::eNoError); }
    QvResult setTruncateSizeKB(uint32) override { return QvResult(QvError::eNoError); }
};

// The remote interface has setLogLevel where the local one has file settings;
// RecordingRemoteLogging overrides log and shutdown and inherits setLogLevel from here.
class IgnoringRemoteLoggingService : public IRemoteLoggingService
{
public:
    QvResult log(int32, const QvChar*, const QvChar*, const QvChar*, const QvChar*, const QvChar*, const QvChar*,
                 int32) override
    {
        return QvResult(QvError::eNoError);
    }
    QvResult shutdown(int32) override { return QvResult(QvError::eNoError); }
    QvResult setLogLevel(int32) override { return QvResult(QvError::eNoError); }
};

} // namespace qvtest
