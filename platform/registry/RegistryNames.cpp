/*
 * Implements the registry's name rules on single UTF-16 units, with no locale involved. upcase
 * maps one unit by fixed ranges, and equal and less build case-insensitive comparison on it, unit
 * by unit. splitKeyPath checks a backslash-separated path and returns views into it, so the
 * caller's text must outlive the names. folderNameFor builds a file-system folder name from only
 * the ASCII letters, digits, '_' and '-' of a key name, plus the key's id.
 */
#include "platform/registry/RegistryNames.h"

#include "platform/registry/RegistryConstants.h"

#include <algorithm>
#include <cstdio>

namespace platform::registry {

namespace {

// Caps only the readable part of the folder name; the '~' and the hex id are appended after the
// loop, so the id is never cut off.
constexpr std::size_t kFolderPrefixLength = 24;

bool isInRange(char16_t unit, char16_t first, char16_t last)
{
    return unit >= first && unit <= last;
}

}  // namespace

char16_t RegistryNames::upcase(char16_t unit) noexcept
{
    // ASCII: only a to z move; digits, punctuation and capitals map to themselves.
    if (unit < 0x80) {
        return isInRange(unit, u'a', u'z') ? static_cast<char16_t>(unit - 0x20) : unit;
    }
    // Latin-1 small letters sit 0x20 above their capitals, e.g. U+00E9 gives U+00C9; U+00F7 in the
    // middle of the run is left alone.
    if (isInRange(unit, 0x00E0, 0x00FE) && unit != 0x00F7) {
        return static_cast<char16_t>(unit - 0x20);
    }
    // The one Latin-1 small letter whose capital lies outside Latin-1.
    if (unit == 0x00FF) {
        return 0x0178;
    }
    // Latin Extended-A: pairs with the capital on the even unit, except in the
    // two runs where it sits on the odd one. U+0130, U+0131 and U+017F have no
    // simple pair and stay as they are.
    if ((isInRange(unit, 0x0100, 0x012F) || isInRange(unit, 0x0132, 0x0137) || isInRange(unit, 0x014A, 0x0177))
        && (unit & 1) != 0) {
        // Example: U+0101 is odd and inside the first run, so it becomes U+0100; U+013A is even
        // inside the second group of runs and becomes U+0139.
        return static_cast<char16_t>(unit - 1);
    }
    if ((isInRange(unit, 0x0139, 0x0148) || isInRange(unit, 0x0179, 0x017E)) && (unit & 1) == 0) {
        return static_cast<char16_t>(unit - 1);
    }
    if (unit == 0x03C2) {
        return 0x03A3;  // final sigma
    }
    if (isInRange(unit, 0x03B1, 0x03C9)) {
        return static_cast<char16_t>(unit - 0x20);
    }
    if (isInRange(unit, 0x0430, 0x044F)) {
        return static_cast<char16_t>(unit - 0x20);
    }
    // This Cyrillic row sits 0x50 above its capitals rather than 0x20, e.g. U+0451 gives U+0401.
    if (isInRange(unit, 0x0450, 0x045F)) {
        return static_cast<char16_t>(unit - 0x50);
    }
    if (isInRange(unit, 0xFF41, 0xFF5A)) {
        return static_cast<char16_t>(unit - 0x20);
    }
    return unit;
}

bool RegistryNames::equal(std::u16string_view left, std::u16string_view right) noexcept
{
    // Sizes are compared first, so std::equal never reads past the end of right; upcase keeps one
    // unit as one unit, so no match is lost by this check.
    return left.size() == right.size()
        && std::equal(left.begin(), left.end(), right.begin(),
                      [](char16_t a, char16_t b) { return upcase(a) == upcase(b); });
}

bool RegistryNames::less(std::u16string_view left, std::u16string_view right) noexcept
{
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t a = upcase(left[i]);
        const char16_t b = upcase(right[i]);
        if (a != b) {
            return a < b;
        }
    }
    // Equal up to the shorter length: the shorter name sorts first, e.g. "AB" before "abc".
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    // Same upper-cased text: raw units break the tie, so names that differ only in case still get
    // a fixed order, e.g. "ABC" before "abc"; only identical names are unordered.
    return left < right;
}

Win32Error RegistryNames::splitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& names)
{
    names.clear();
    if (path.empty()) {
        return kErrorSuccess;
    }
    if (path.front() == u'\\') {
        return kErrorBadPathname;
    }
    // Only one trailing separator is dropped; a path ending in two separators still yields an
    // empty last name and fails below.
    if (path.back() == u'\\') {
        path.remove_suffix(1);
    }
    names.reserve(static_cast<std::size_t>(std::count(path.begin(), path.end(), u'\\')) + 1);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find(u'\\', start);
        const std::u16string_view name = path.substr(start, end == std::u16string_view::npos ? path.npos : end - start);
        // Two separators in a row give an empty name; names is emptied on every failure, so a
        // caller never sees a partial list.
        if (name.empty()) {
            names.clear();
            return kErrorBadPathname;
        }
        if (name.size() > kMaxKeyNameLength) {
            names.clear();
            return kErrorInvalidParameter;
        }
        names.push_back(name);
        if (end == std::u16string_view::npos) {
            return kErrorSuccess;
        }
        start = end + 1;
    }
}

std::string RegistryNames::folderNameFor(std::u16string_view keyName, std::uint32_t id)
{
    std::string folder;
    for (const char16_t unit : keyName) {
        if (folder.size() == kFolderPrefixLength) {
            break;
        }
        const bool readable = isInRange(unit, u'a', u'z') || isInRange(unit, u'A', u'Z')
            || isInRange(unit, u'0', u'9') || unit == u'_' || unit == u'-';
        if (readable) {
            folder.push_back(static_cast<char>(unit));
        }
    }
    // 16 bytes hold the '~', at most eight hex digits of a 32-bit id and the terminator.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "~%x", static_cast<unsigned>(id));
    // Example: "My Key.2" with id 255 gives "MyKey2~ff"; an empty name, or one with no readable
    // units, gives just "~ff".
    return folder + suffix;
}

}  // namespace platform::registry
