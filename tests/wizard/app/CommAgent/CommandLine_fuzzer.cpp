// libFuzzer target for the command line: any text (UTF-16 units, little-endian)
// is cut and parsed without failing below the bound, and the query text it cuts
// never starts with a blank, tab, CR, LF or double quote nor ends with a double
// quote.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wizard/app/CommAgent/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 17) return 0;
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const QvChar unit = static_cast<QvChar>(data[i] | data[i + 1] << 8);
        if (unit != 0) units.push_back(unit);
    }
    const QvString commandLine(units.c_str());

    QvString query;
    const QvResult cut = CommandLine::cutQueryText(commandLine, query);
    if (cut.succeeded() != (units.size() <= CommandLine::kMaximumLength)) std::abort();
    if (cut.failed()) return 0;
    const uint32 length = query.getLength();
    if (length > 0) {
        const QvChar first = query[0];
        if (first == u' ' || first == u'\t' || first == u'\r' || first == u'\n' || first == u'"') std::abort();
        if (query[static_cast<int32>(length) - 1] == u'"') std::abort();
    }

    QvQueryString pairs;
    if (CommandLine::parse(commandLine, pairs).failed()) std::abort();
    // Joined again, the pairs are never longer than the query they came from.
    if (pairs.encode(false).getLength() > length) std::abort();
    return 0;
}
