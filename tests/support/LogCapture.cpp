#include "tests/support/LogCapture.h"

namespace qvtest {

LogCapture::LogCapture()
    : _sink(std::make_shared<RecordingLogSink>([this](const CapturedLogRecord& record) {
          _records.push_back({record.level, record.function, record.component, record.message});
      })),
      _forwarder(std::make_unique<ScopedLogForwarder>(_sink))
{
}

LogCapture::~LogCapture()
{
    _forwarder.reset();
    _sink->detach();
}

} // namespace qvtest
