/*
 * Parses an INI-style profile list into sections of key/value entries. parse reads the file (up to
 * the size cap) and parses the text once with parseProfileText. It then rebuilds what the
 * private-profile calls would return: the section names are written into a NUL-separated buffer by
 * writeProfileItems and split back apart. Each section's entries come from the first parsed
 * section with the same name, ignoring ASCII case, and are written into a fixed-size buffer and
 * split at the first "=". The Section getters match keys without regard to case.
 */
#include "sockets/JInet/Sniff/JProfileParser.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "platform/file/PrivateProfile.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace sockets::jinet {

namespace {

constexpr uint32 kFirstNamesBufferLength = 512;
// Names beyond this many characters are dropped rather than read into an ever larger buffer.
constexpr uint32 kLargestNamesBufferLength = 1u << 20;
constexpr uint32 kSectionBufferLength = 32768;
// Profile lists are small; a larger one is not read at all.
constexpr std::size_t kMaxListBytes = 1024u * 1024u;
constexpr const QvChar* kParseFunction = u"sockets::jinet::JProfileParser::parse()";

// Reads up to the cap; false when the file cannot be read or is larger.
bool readListFile(const std::filesystem::path& file, std::string& bytes, bool& tooLarge)
{
    tooLarge = false;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return false;
    // Asking for one byte more than the cap lets a file of exactly kMaxListBytes bytes through
    // while still detecting any file that is longer.
    bytes.assign(kMaxListBytes + 1, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    tooLarge = bytes.size() > kMaxListBytes;
    return !tooLarge;
}

std::u16string lowerAsciiName(std::u16string name)
{
    for (char16_t& unit : name) {
        // Only A to Z are lowered, so names match without regard to ASCII case, but other letters
        // must match exactly.
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return name;
}

// The NUL-separated items of a buffer filled by the private-profile calls.
std::vector<QvString> itemsOf(const std::vector<QvChar>& buffer, uint32 length)
{
    std::vector<QvString> items;
    uint32 start = 0;
    for (uint32 index = 0; index < length; ++index) {
        // Empty items are dropped, so "a\0\0b" gives "a" and "b".
        if (buffer[index] != u'\0') continue;
        if (index > start) items.emplace_back(std::u16string(&buffer[start], index - start).c_str());
        start = index + 1;
    }
    // A last item with no NUL after it is still kept.
    if (length > start) items.emplace_back(std::u16string(&buffer[start], length - start).c_str());
    return items;
}

} // namespace

bool JProfileParser::Section::getString(const QvString& key, const QvString& defaultValue, QvString& value) const
{
    // When a key appears more than once, the first match in entry order wins.
    for (const auto& [entryKey, entryValue] : _entries) {
        if (entryKey.compareNoCase(key).getCode() == QvStatus::eEqualTo) {
            value = entryValue;
            return true;
        }
    }
    value = defaultValue;
    return false;
}

bool JProfileParser::Section::getInt(const QvString& key, int32 defaultValue, int32& value) const
{
    QvString text;
    // value keeps the default when the key is missing or its text is not a number; for example,
    // "yes" gives the default and false, while "1" gives 1 and true.
    value = defaultValue;
    if (!getString(key, QvString(), text)) return false;
    int32 number = 0;
    if (text.toInt32(number).failed()) return false;
    value = number;
    return true;
}

void JProfileParser::parse(const QvString& filePath)
{
    // The sections are cleared first, so a failed or skipped read leaves none.
    _sections.clear();
    const std::filesystem::path file(QvNativeText::toUTF8(filePath.getText()));
    std::string bytes;
    bool tooLarge = false;
    if (!readListFile(file, bytes, tooLarge)) {
        if (tooLarge) {
            QvDebug::logMessage(0, kParseFunction, nullptr, u"The profile list %s is larger than 1 MiB: skipped",
                                filePath.getText());
        }
        return;
    }
    // The text is parsed once; the names and each section's entries are then
    // cut as the private-profile calls would cut them.
    const std::vector<platform::file::ProfileSection> parsed = platform::file::parseProfileText(bytes);
    std::vector<std::u16string> parsedNames;
    std::unordered_map<std::u16string, std::size_t> firstByName;
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        parsedNames.push_back(parsed[index].name);
        // emplace keeps the first index for a name, so when "Profile0" and a later "profile0" both
        // appear, both map to the first one.
        firstByName.emplace(lowerAsciiName(parsed[index].name), index);
    }

    std::vector<QvChar> names(kFirstNamesBufferLength);
    uint32 namesLength = platform::file::writeProfileItems(parsedNames, names.data(), static_cast<uint32>(names.size()));
    // The buffer is doubled (512, 1024, and so on) while the written length comes within 2 of its
    // size, up to kLargestNamesBufferLength.
    while (namesLength + 2 >= names.size() && names.size() < kLargestNamesBufferLength) {
        names.assign(names.size() * 2, u'\0');
        namesLength = platform::file::writeProfileItems(parsedNames, names.data(), static_cast<uint32>(names.size()));
    }

    std::vector<QvChar> entries(kSectionBufferLength);
    const std::vector<std::u16string> noEntries;
    // Every name yields a section, duplicates included, and each duplicate gets the entries of the
    // first section with that name.
    for (const QvString& name : itemsOf(names, namesLength)) {
        Section& section = _sections.emplace_back(name);
        const auto found = firstByName.find(lowerAsciiName(std::u16string(name.getText(), name.getLength())));
        const uint32 entriesLength = platform::file::writeProfileItems(
            found == firstByName.end() ? noEntries : parsed[found->second].entries, entries.data(), kSectionBufferLength);
        for (const QvString& entry : itemsOf(entries, entriesLength)) {
            const int32 equals = entry.find(u"=");
            // Entries without "=" are dropped. The split is at the first "=", so "a=b=c" gives key
            // "a" and value "b=c".
            if (equals < 0) continue;
            section.addEntry(entry.left(equals), entry.substr(equals + 1));
        }
    }
}

} // namespace sockets::jinet
