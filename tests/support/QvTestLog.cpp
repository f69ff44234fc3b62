/*
 * Installs two test scopes in the runtime. QvTestLog puts a RecordingLogSink in as the log
 * forwarder and copies each record's level, function, component and message into _records.
 * QvTestContract swaps the contract raise handler for one that throws QvTestContractViolation.
 */
#include "tests/support/QvTestLog.h"

#include "runtime/Shared/Debugging/QvContract.h"

namespace {

void throwViolation(uint32 exceptionCode)
{
    throw QvTestContractViolation{exceptionCode};
}

} // namespace

QvTestLog::QvTestLog()
    : _sink(std::make_shared<qvtest::RecordingLogSink>([this](const qvtest::CapturedLogRecord& record) {
          // Time, process and thread are dropped here, so tests can match only on these four
          // fields.
          _records.push_back({record.level, record.function, record.component, record.message});
      })),
      _forwarder(std::make_unique<qvtest::ScopedLogForwarder>(_sink))
{
}

QvTestLog::~QvTestLog()
{
    // The previous forwarder goes back first. detach then drops records from threads still inside
    // log, so none are pushed into _records once it is being destroyed.
    _forwarder.reset();
    _sink->detach();
}

std::size_t QvTestLog::count(const std::u16string& text) const
{
    std::size_t found = 0;
    for (const Record& record : _records) {
        if (record.message.find(text) != std::u16string::npos) ++found;
    }
    return found;
}

QvTestContract::QvTestContract() : _previous(QvContract::setRaiseHandler(throwViolation))
{
}

QvTestContract::~QvTestContract()
{
    QvContract::setRaiseHandler(_previous);
}
