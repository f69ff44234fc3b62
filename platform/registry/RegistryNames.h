#pragma once
// Name rules of the registry: key and value names compare case-insensitively
// (by a fixed simple upper-case mapping, as Windows compares them) and keep the
// case they were created with; key paths use "\" between names.

#include "platform/registry/RegistryErrors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

class RegistryNames {
public:
    // Simple upper-case mapping of one UTF-16 unit: ASCII, Latin-1, Latin
    // Extended-A, basic Greek and Cyrillic, full-width Latin; other units map
    // to themselves. Lookups depend on it, on-disk names do not.
    static char16_t upcase(char16_t unit) noexcept;

    static bool equal(std::u16string_view left, std::u16string_view right) noexcept;
    // Order of sub-key enumeration: by upper-cased units, then by raw units.
    static bool less(std::u16string_view left, std::u16string_view right) noexcept;

    // Splits "A\B\C" into its names. An empty path gives no names; one
    // trailing "\" is ignored. A leading "\" or an empty name inside the path
    // answers kErrorBadPathname, a name longer than kMaxKeyNameLength
    // kErrorInvalidParameter.
    static Win32Error splitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& names);

    // The folder name of a new sub-key: a readable prefix of the name's
    // letters and digits, "~" and the key's id in hex. It never holds "/",
    // NUL, or a name of its own ("." or ".."), whatever the key's name is.
    static std::string folderNameFor(std::u16string_view keyName, std::uint32_t id);
};

}  // namespace platform::registry
