/*
 * Holds one process-wide sink in a function-local static InjectedFunction; setting exchanges it
 * and answers the old one, and logging fetches the current sink and calls it only when it is
 * non-empty.
 */
#include "platform/diagnostics/DiagnosticLog.h"

#include <utility>

#include "platform/net/InjectedFunction.h"

namespace platform::diagnostics {

namespace {

net::InjectedFunction<DiagnosticLogSink>& installedSink()
{
    static net::InjectedFunction<DiagnosticLogSink> sink;
    return sink;
}

}  // namespace

DiagnosticLogSink setDiagnosticLogSink(DiagnosticLogSink sink)
{
    return installedSink().exchange(std::move(sink));
}

void logDiagnostic(int level, std::string_view text)
{
    const DiagnosticLogSink sink = installedSink().get();
    if (sink) sink(level, text);
}

}  // namespace platform::diagnostics
