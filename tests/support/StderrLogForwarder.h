#pragma once
// A log forwarder that writes each record as a line of the standard layout
// (QvLogFormatter) to stderr, one write per line, for death tests and child
// processes: their assertions match what the child logged before it died.
//
//     EXPECT_DEATH({ qvtest::StderrLog log; text.setLength(1); }, "Assertion failure at setLength");

#include <memory>

#include "runtime/Shared/Debugging/QvLogRecordSink.h"
#include "tests/support/RecordingLogSink.h"

class QvLogFormatter;

namespace qvtest {

class StderrLogForwarder final : public QvLogRecordSink
{
public:
    StderrLogForwarder();

    void log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread, const QvChar* function,
             const QvChar* component, const QvChar* message) override;

private:
    std::shared_ptr<QvLogFormatter> _formatter;
};

// While it lives, a StderrLogForwarder is the log forwarder.
class StderrLog
{
public:
    StderrLog();
    StderrLog(const StderrLog&) = delete;
    StderrLog& operator=(const StderrLog&) = delete;

private:
    ScopedLogForwarder _forwarder;
};

} // namespace qvtest
