/*
 * Converts the environment between native byte strings and UTF-16 texts: one direction reads
 * environ, the other splits a zero-separated Windows block and converts each text back to bytes.
 */
#include "platform/process/EnvironmentStrings.h"

#include "platform/process/ProcessErrors.h"
#include "platform/text/NativeText.h"

#include <unistd.h>

namespace platform::process {

std::vector<std::u16string> currentEnvironmentStrings()
{
    std::vector<std::u16string> texts;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        texts.push_back(text::fromNativeText(*entry));
    }
    return texts;
}

std::uint32_t nativeEnvironmentFromBlock(std::u16string_view block, std::vector<std::string>& entries)
{
    entries.clear();
    for (;;) {
        // Each pass takes one text up to its 0. An empty text means the closing 0 was reached, so
        // anything after it is ignored; on failure, entries keeps the texts already converted.
        const std::size_t end = block.find(u'\0');
        if (end == std::u16string_view::npos) {
            return kErrorInvalidParameter;
        }
        if (end == 0) {
            return kErrorSuccess;  // the closing 0
        }
        std::string entry;
        if (!text::toNativeText(block.substr(0, end), entry)) {
            return kErrorNoUnicodeTranslation;
        }
        entries.push_back(std::move(entry));
        block.remove_prefix(end + 1);
    }
}

}  // namespace platform::process
