/*
 * Records every log record that reaches the forwarder while the capture lives. The constructor
 * first makes a RecordingLogSink whose callback copies each record into _records under _lock, then
 * a ScopedLogForwarder that feeds that sink; the queries below take the same lock, so they may run
 * while other threads log.
 */
#include "tests/support/LogCapture.h"

namespace qvtest {

LogCapture::LogCapture()
    : _sink(std::make_shared<RecordingLogSink>([this](const CapturedLogRecord& record) {
          std::lock_guard guard(_lock);
          _records.push_back({record.level, record.function, record.component, record.message});
      })),
      _forwarder(std::make_unique<ScopedLogForwarder>(_sink))
{
}

// The forwarder goes before the sink is detached, the reverse of the order in which they were
// made.
LogCapture::~LogCapture()
{
    _forwarder.reset();
    _sink->detach();
}

void LogCapture::clear()
{
    std::lock_guard guard(_lock);
    _records.clear();
}

std::vector<LoggedRecord> LogCapture::snapshot() const
{
    std::lock_guard guard(_lock);
    return _records;
}

std::size_t LogCapture::count(int level, const std::u16string& message) const
{
    std::lock_guard guard(_lock);
    std::size_t found = 0;
    for (const LoggedRecord& record : _records) {
        if (record.level == level && record.message == message) ++found;
    }
    return found;
}

std::size_t LogCapture::countStartingWith(int level, const std::u16string& start) const
{
    std::lock_guard guard(_lock);
    std::size_t found = 0;
    for (const LoggedRecord& record : _records) {
        // rfind at position 0 is a prefix test, so an empty start counts every record of the
        // level.
        if (record.level == level && record.message.rfind(start, 0) == 0) ++found;
    }
    return found;
}

} // namespace qvtest
