/*
 * Reads INI sections the way GetPrivateProfileSectionNamesW and GetPrivateProfileSectionW do. Each
 * public call rereads the whole file through readProfileFile and parses it in one pass with
 * parseProfileText. It then picks the section names or one section's entries and hands that list
 * to writeProfileItems, which packs it into the caller's buffer. Nothing is kept between calls, so
 * the next call sees any change made to the file on disk.
 */
#include "platform/file/PrivateProfile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/text/NativeText.h"

namespace platform::file {

namespace {

constexpr std::u16string_view kBlanks = u" \t\r\n\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Strips kBlanks from both ends, so "  a b \t" gives "a b"; text made only of blanks gives an
// empty string, which the parser skips as an empty line.
std::u16string trimmed(std::u16string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::u16string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return std::u16string(text.substr(first, last - first + 1));
}

char16_t lowerAscii(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool equalsIgnoringAsciiCase(std::u16string_view left, std::u16string_view right)
{
    // The four-iterator std::equal also compares lengths, so "Abc" matches "aBC" but not "abcd";
    // only A to Z are folded, so other letters must match exactly.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char16_t a, char16_t b) { return lowerAscii(a) == lowerAscii(b); });
}

// "key = value" becomes "key=value"; a line without "=" stays as it is.
std::u16string entryOf(const std::u16string& line)
{
    const std::size_t equals = line.find(u'=');
    // Only the first "=" splits, so "a = b=c" becomes "a=b=c".
    if (equals == std::u16string::npos) return line;
    return trimmed(std::u16string_view(line).substr(0, equals)) + u"=" +
           trimmed(std::u16string_view(line).substr(equals + 1));
}

std::vector<ProfileSection> readProfileFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return {};
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return parseProfileText(bytes);
}

}  // namespace

// Writes the items as a double-NUL-terminated list, cut to the buffer as Windows does.
std::uint32_t writeProfileItems(const std::vector<std::u16string>& items, char16_t* buffer, std::uint32_t size)
{
    if (buffer == nullptr || size == 0) return 0;
    std::u16string joined;
    for (const std::u16string& item : items) {
        joined += item;
        joined += u'\0';
    }
    // Room is needed for every item with its NUL plus the final NUL: {"ab","c"} join to "ab\0c\0"
    // (5 characters), fit a size of 6, and the answer is 5.
    if (joined.size() + 1 <= size) {
        std::copy(joined.begin(), joined.end(), buffer);
        buffer[joined.size()] = u'\0';
        return static_cast<std::uint32_t>(joined.size());
    }
    if (size < 2) {
        buffer[0] = u'\0';
        return 0;
    }
    // Cut case: with size 4 the same items give "ab" and two NULs, and the answer is 2; an item
    // cut short gets no NUL of its own.
    std::copy_n(joined.begin(), size - 2, buffer);
    buffer[size - 2] = u'\0';
    buffer[size - 1] = u'\0';
    return size - 2;
}

std::vector<ProfileSection> parseProfileText(std::string_view bytes)
{
    // The byte-order mark is dropped before conversion so it cannot end up at the start of the
    // first line and hide a "[" or ";" there.
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
    const std::u16string text = text::fromNativeText(bytes);

    std::vector<ProfileSection> sections;
    std::size_t start = 0;
    // "<=" lets a last line without a line break be read; "\r\n" leaves an empty piece between the
    // two breaks, which is skipped like any empty line.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string line = trimmed(std::u16string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            const std::size_t close = line.find(u']');
            // A "[" line without "]" is dropped, and its entries fall into the section before it;
            // text after "]" is ignored.
            if (close == std::u16string::npos) continue;
            sections.push_back({trimmed(std::u16string_view(line).substr(1, close - 1)), {}});
            continue;
        }
        // Entries seen before any section header are dropped.
        if (!sections.empty()) sections.back().entries.push_back(entryOf(line));
    }
    return sections;
}

std::uint32_t getPrivateProfileSectionNames(char16_t* buffer, std::uint32_t size, const std::filesystem::path& file)
{
    std::vector<std::u16string> names;
    for (const ProfileSection& section : readProfileFile(file))
        names.push_back(section.name);
    return writeProfileItems(names, buffer, size);
}

std::uint32_t getPrivateProfileSection(std::u16string_view section, char16_t* buffer, std::uint32_t size,
                                       const std::filesystem::path& file)
{
    for (const ProfileSection& found : readProfileFile(file))
        if (equalsIgnoringAsciiCase(found.name, section)) return writeProfileItems(found.entries, buffer, size);
    return writeProfileItems({}, buffer, size);
}

}  // namespace platform::file
