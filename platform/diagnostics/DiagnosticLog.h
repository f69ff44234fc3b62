#pragma once
// Log lines of the stand-ins. The platform layer sits below the runtime's
// logger, so it hands its lines to a sink that the runtime installs when it
// starts (QvDebug); without a sink the lines go nowhere.

#include <functional>
#include <string_view>

namespace platform::diagnostics {

// level: the runtime's log levels (0 information ... 3 error); text is UTF-8.
using DiagnosticLogSink = std::function<void(int level, std::string_view text)>;

// Installs the sink (empty removes it) and answers the one before.
DiagnosticLogSink setDiagnosticLogSink(DiagnosticLogSink sink);

void logDiagnostic(int level, std::string_view text);

}  // namespace platform::diagnostics
