#pragma once
// Captures the records that reach the log forwarder while it lives (after the
// repeat filter), then puts the previous forwarder back.

#include <cstddef>
#include <memory>
#include <mutex>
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

    // Read only while no other thread logs; snapshot and count may be called any time.
    const std::vector<LoggedRecord>& records() const { return _records; }
    void clear();

    std::vector<LoggedRecord> snapshot() const;
    // Records of the level whose message is exactly the text.
    std::size_t count(int level, const std::u16string& message) const;
    // Records of the level whose message begins with the text (a logged result
    // carries its code after the text).
    std::size_t countStartingWith(int level, const std::u16string& start) const;

private:
    mutable std::mutex _lock;
    std::vector<LoggedRecord> _records;   // guarded by _lock
    std::shared_ptr<RecordingLogSink> _sink;
    std::unique_ptr<ScopedLogForwarder> _forwarder;
};

} // namespace qvtest
