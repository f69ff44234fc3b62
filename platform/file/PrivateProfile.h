#pragma once
// GetPrivateProfileSectionNamesW and GetPrivateProfileSectionW: reading the
// sections of an INI file ("[name]" lines, then "key=value" lines).
//
// The file is read as UTF-8 (a leading byte-order mark is skipped). Lines are
// trimmed of blanks; empty lines and lines starting with ";" are skipped; blanks
// around the first "=" of an entry are dropped; lines before the first section
// belong to none. Section names compare without regard to ASCII case, and a
// name that occurs twice gives the first section's entries.
//
// Both calls fill the caller's buffer with NUL-terminated items followed by one
// more NUL and answer the count of characters written without the final NUL.
// When the items do not fit, the buffer holds as much as fits, ends with two
// NULs, and the answer is the buffer's size minus 2, as on Windows. A missing or
// unreadable file gives no items.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::file {

struct ProfileSection
{
    std::u16string name;
    // "key=value" entries, and the lines without "=", in file order.
    std::vector<std::u16string> entries;
};

// The sections of an INI text, in file order.
std::vector<ProfileSection> parseProfileText(std::string_view bytes);

// Fills buffer with items as the two calls below do (cut the same way) and
// answers the same count: for callers that parsed the text once themselves.
std::uint32_t writeProfileItems(const std::vector<std::u16string>& items, char16_t* buffer, std::uint32_t size);

// The names of the file's sections.
std::uint32_t getPrivateProfileSectionNames(char16_t* buffer, std::uint32_t size, const std::filesystem::path& file);

// The lines of the file's section of that name.
std::uint32_t getPrivateProfileSection(std::u16string_view section, char16_t* buffer, std::uint32_t size,
                                       const std::filesystem::path& file);

}  // namespace platform::file
