/*
 * Formats each log record with a QvLogFormatter owned by the forwarder and writes it to stderr as
 * UTF-8 with a trailing newline. StderrLog keeps a StderrLogForwarder in a ScopedLogForwarder for
 * as long as it lives.
 */
#include "tests/support/StderrLogForwarder.h"

#include <string>
#include <unistd.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "tests/support/WideText.h"

namespace qvtest {

StderrLogForwarder::StderrLogForwarder() : _formatter(std::make_shared<QvLogFormatter>()) {}

void StderrLogForwarder::log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                             const QvChar* function, const QvChar* component, const QvChar* message)
{
    QvCompactString line;
    // A record that the formatter rejects is dropped without output.
    if (_formatter->format(level, time, process, thread, function, component, message, line) != QvError::eNoError) return;
    std::string bytes = utf8(line.getText());
    bytes += '\n';
    // One write per line, so that lines of several threads never interleave.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(STDERR_FILENO, bytes.data() + written, bytes.size() - written);
        // A write error or a zero-byte write abandons the rest of the line; a short write is
        // continued from where it stopped.
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

StderrLog::StderrLog() : _forwarder(std::make_shared<StderrLogForwarder>()) {}

} // namespace qvtest
