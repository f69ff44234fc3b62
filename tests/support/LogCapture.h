#pragma once
// Captures the records that reach the log forwarder while it lives (after the
// repeat filter), then puts the previous forwarder back.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/RecordingLogSink.h"

namespace qvtest {

struct LoggedRecord
{
    int level;
    std::u16string function;
    std::u16string component;
    std::u16string message;
};

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LoggedRecord>& records() const { return _records; }
    void clear() { _records.clear(); }

private:
    std::vector<LoggedRecord> _records;
    std::shared_ptr<RecordingLogSink> _sink;
    std::unique_ptr<ScopedLogForwarder> _forwarder;
};

} // namespace qvtest
