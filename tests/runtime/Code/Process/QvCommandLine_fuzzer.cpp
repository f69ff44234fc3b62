// libFuzzer target for the command-line parser: any text parses without
// reading past its end; it fails exactly when it holds no character above 32,
// and no argument is empty or holds a blank or control character outside
// double quotes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/Code/Process/QvProcessManagerImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    std::u16string units;
    bool hasToken = false;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const QvChar unit = static_cast<QvChar>(data[i] | data[i + 1] << 8);
        if (unit == 0) continue;
        units.push_back(unit);
        hasToken = hasToken || unit > 32;
    }
    QvString program;
    std::vector<QvString> arguments;
    const QvResult parsed = QvProcessManagerImpl::parseCommandLine(QvString(units.c_str()), program, arguments);
    if (parsed.succeeded() != hasToken) std::abort();
    for (const QvString& argument : arguments) {
        if (argument.getLength() == 0) std::abort();
        bool quoted = false;
        for (uint32 i = 0; i < argument.getLength(); ++i) {
            const QvChar unit = argument.getText()[i];
            if (unit == u'"') quoted = !quoted;
            if (!quoted && unit <= 32) std::abort();
        }
    }
    return 0;
}
