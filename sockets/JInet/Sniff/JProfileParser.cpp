#include "sockets/JInet/Sniff/JProfileParser.h"

#include <filesystem>

#include "platform/file/PrivateProfile.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace sockets::jinet {

namespace {

constexpr uint32 kFirstNamesBufferLength = 512;
// Names beyond this many characters are dropped rather than read into an ever larger buffer.
constexpr uint32 kLargestNamesBufferLength = 1u << 20;
constexpr uint32 kSectionBufferLength = 32768;

// The NUL-separated items of a buffer filled by the private-profile calls.
std::vector<QvString> itemsOf(const std::vector<QvChar>& buffer, uint32 length)
{
    std::vector<QvString> items;
    uint32 start = 0;
    for (uint32 index = 0; index < length; ++index) {
        if (buffer[index] != u'\0') continue;
        if (index > start) items.emplace_back(std::u16string(&buffer[start], index - start).c_str());
        start = index + 1;
    }
    if (length > start) items.emplace_back(std::u16string(&buffer[start], length - start).c_str());
    return items;
}

} // namespace

bool JProfileParser::Section::getString(const QvString& key, const QvString& defaultValue, QvString& value) const
{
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
    value = defaultValue;
    if (!getString(key, QvString(), text)) return false;
    int32 number = 0;
    if (text.toInt32(number).failed()) return false;
    value = number;
    return true;
}

void JProfileParser::parse(const QvString& filePath)
{
    _sections.clear();
    const std::filesystem::path file(QvNativeText::toUTF8(filePath.getText()));

    std::vector<QvChar> names(kFirstNamesBufferLength);
    uint32 namesLength = platform::file::getPrivateProfileSectionNames(names.data(), static_cast<uint32>(names.size()), file);
    while (namesLength + 2 >= names.size() && names.size() < kLargestNamesBufferLength) {
        names.assign(names.size() * 2, u'\0');
        namesLength = platform::file::getPrivateProfileSectionNames(names.data(), static_cast<uint32>(names.size()), file);
    }

    std::vector<QvChar> entries(kSectionBufferLength);
    for (const QvString& name : itemsOf(names, namesLength)) {
        Section& section = _sections.emplace_back(name);
        const uint32 entriesLength = platform::file::getPrivateProfileSection(
            std::u16string_view(name.getText(), name.getLength()), entries.data(), kSectionBufferLength, file);
        for (const QvString& entry : itemsOf(entries, entriesLength)) {
            const int32 equals = entry.find(u"=");
            if (equals < 0) continue;
            section.addEntry(entry.left(equals), entry.substr(equals + 1));
        }
    }
}

} // namespace sockets::jinet
