#pragma once
// Reading log files in the logging tests: their bytes, and the bytes a record's
// line takes in a file with CR LF line ends.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "tests/support/WideText.h"

namespace qvtest {

inline constexpr QvChar kLogTime[] = u"2026-01-01 00:00:00.000 PST";

inline std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The runtime formatter's line for the record (time kLogTime), each line feed
// as CR LF, with a CR LF at the end.
inline std::string fileLine(int32 level, const QvChar* process, const QvChar* thread, const QvChar* message)
{
    std::shared_ptr<QvLogFormatter> formatter;
    QvDebug::getLogFormatter(formatter);
    QvCompactString line;
    if (!formatter || formatter->format(level, kLogTime, process, thread, nullptr, nullptr, message, line) != QvError::eNoError)
        return "<no line>";
    std::string bytes;
    for (const char byte : utf8(line.getText())) {
        if (byte == '\n') bytes += '\r';
        bytes += byte;
    }
    return bytes + "\r\n";
}

} // namespace qvtest
