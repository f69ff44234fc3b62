#pragma once
// Helpers of the logging and crash tests: a full-record capture, a fault at a
// known place, and reading a dump back out of MDUMP log lines.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/RecordingLogSink.h"

namespace debugging_test {

// Captures whole records (all seven fields) while it lives.
class RecordCapture
{
public:
    RecordCapture();
    ~RecordCapture();
    RecordCapture(const RecordCapture&) = delete;
    RecordCapture& operator=(const RecordCapture&) = delete;

    // A copy, safe while other threads still log.
    std::vector<qvtest::CapturedLogRecord> records() const;
    // The messages in UTF-8.
    std::vector<std::string> messages() const;

private:
    mutable std::mutex _mutex;
    std::vector<qvtest::CapturedLogRecord> _records;
    std::shared_ptr<qvtest::RecordingLogSink> _sink;
    std::unique_ptr<qvtest::ScopedLogForwarder> _forwarder;
};

// A 4-byte store to address 0 (an access violation while writing).
void writeToNullAddress();
// Keeps a crashing child from writing a core file.
void disableCoreDumps();

std::vector<std::string> splitLines(const std::string& text);

// Joins the text after "MDUMP=" of the lines between "MDUMP BEGIN" and "MDUMP END"
// (found anywhere in each line), decodes the Base64 and inflates the zlib stream.
// Empty when there is no block or it does not decode.
std::vector<uint8_t> restoreDump(const std::vector<std::string>& lines, std::size_t* base64Length = nullptr);

} // namespace debugging_test
