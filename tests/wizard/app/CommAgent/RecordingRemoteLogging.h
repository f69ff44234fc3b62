/*
 * Records each remote log call's level, process, thread, message and index, and each shutdown
 * argument. One mutex guards both lists, so logging threads and the test's reads can overlap. The
 * readers hand back copies taken under the lock.
 */
#pragma once
// A remote logging service that records what it gets, for the logging tests.

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/WideText.h"
#include "tests/wizard/app/CommAgent/LoggingServiceStubs.h"

namespace qvtest {

struct RemoteRecord
{
    int32 level;
    std::u16string process;
    std::u16string thread;
    std::u16string message;
    int32 index;
};

class RecordingRemoteLogging final : public IgnoringRemoteLoggingService
{
public:
    // The time and the two other text arguments are dropped; the kept texts are converted into
    // owned strings, so they stay valid after the call.
    QvResult log(int32 level, const QvChar*, const QvChar* process, const QvChar* thread, const QvChar*,
                 const QvChar*, const QvChar* message, int32 index) override
    {
        std::lock_guard guard(_lock);
        _records.push_back({level, wide(process), wide(thread), wide(message), index});
        return QvResult(QvError::eNoError);
    }

    QvResult shutdown(int32 argument) override
    {
        std::lock_guard guard(_lock);
        _shutdowns.push_back(argument);
        return QvResult(QvError::eNoError);
    }

    // Returns a copy, so the test can inspect it while logging goes on.
    std::vector<RemoteRecord> records()
    {
        std::lock_guard guard(_lock);
        return _records;
    }

    std::vector<int32> shutdowns()
    {
        std::lock_guard guard(_lock);
        return _shutdowns;
    }

private:
    std::mutex _lock;
    std::vector<RemoteRecord> _records;
    std::vector<int32> _shutdowns;
};

} // namespace qvtest
