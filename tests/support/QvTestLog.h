#pragma once
// Test helpers around the runtime's log forwarder and contract checks.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "tests/support/RecordingLogSink.h"

// Captures every record that reaches the log forwarder while it lives (after the
// repeat filter: a record repeated on one thread shows up as the filter reports
// it), then restores the previous forwarder.
class QvTestLog
{
public:
    struct Record
    {
        int32 level;
        std::u16string function;
        std::u16string component;
        std::u16string message;
    };

    QvTestLog();
    ~QvTestLog();
    QvTestLog(const QvTestLog&) = delete;
    QvTestLog& operator=(const QvTestLog&) = delete;

    const std::vector<Record>& records() const { return _records; }
    // Records whose message contains the text.
    std::size_t count(const std::u16string& text) const;

private:
    std::vector<Record> _records;
    std::shared_ptr<qvtest::RecordingLogSink> _sink;
    std::unique_ptr<qvtest::ScopedLogForwarder> _forwarder;
};

// Thrown by the raise handler that QvTestContract installs.
struct QvTestContractViolation
{
    uint32 exceptionCode;
};

// While it lives, a failed contract check throws QvTestContractViolation instead
// of ending the process.
class QvTestContract
{
public:
    QvTestContract();
    ~QvTestContract();
    QvTestContract(const QvTestContract&) = delete;
    QvTestContract& operator=(const QvTestContract&) = delete;

private:
    using RaiseHandler = void (*)(uint32);
    RaiseHandler _previous;
};
