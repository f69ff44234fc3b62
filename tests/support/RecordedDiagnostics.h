#pragma once
// Records the platform's diagnostic log lines ("<level> <text>") while it
// lives, then puts the sink before it back.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/diagnostics/DiagnosticLog.h"

namespace qvtest {

class RecordedDiagnostics
{
public:
    RecordedDiagnostics()
        : _previous(platform::diagnostics::setDiagnosticLogSink([this](int level, std::string_view text) {
              lines.push_back(std::to_string(level) + " " + std::string(text));
          }))
    {
    }
    ~RecordedDiagnostics() { platform::diagnostics::setDiagnosticLogSink(std::move(_previous)); }
    RecordedDiagnostics(const RecordedDiagnostics&) = delete;
    RecordedDiagnostics& operator=(const RecordedDiagnostics&) = delete;

    std::vector<std::string> lines;

private:
    platform::diagnostics::DiagnosticLogSink _previous;
};

}  // namespace qvtest
