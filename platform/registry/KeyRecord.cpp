/*
 * Converts a key's values and sub-key table to and from the key file bytes and edits them in
 * memory. serialize writes the fields with ByteWriter and appends a CRC over everything before it.
 * parse checks the magic and CRC first, decodes with a bounds-checked ByteReader into a temporary,
 * and replaces the caller's record only when every byte was consumed. Lookups and edits match
 * names with RegistryNames::equal. Edits bump the value or sub-key stamp, which the serialized
 * form carries along.
 */
#include "platform/registry/KeyRecord.h"

#include "platform/registry/RegistryNames.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace platform::registry {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'R', 'E', 'G', 'K', 'E', 'Y'};
constexpr std::uint32_t kFormatVersion = 1;

// Splits large buffers into 1 GiB pieces; a 3 GiB buffer takes three calls, each continuing the
// running CRC.
std::uint32_t crc32Of(const std::uint8_t* bytes, std::size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most uInt bytes per call.
    while (size > 0) {
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 0x40000000u));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : _out(out) {}

    // The low byte goes first: 0x01020304 is written as 04 03 02 01.
    void u32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            _out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    void u64(std::uint64_t value)
    {
        u32(static_cast<std::uint32_t>(value));
        u32(static_cast<std::uint32_t>(value >> 32));
    }
    void bytes(const void* data, std::size_t size)
    {
        const auto* begin = static_cast<const std::uint8_t*>(data);
        _out.insert(_out.end(), begin, begin + size);
    }
    // The length counts UTF-16 units, not bytes. "AB" becomes 02 00 00 00 41 00 42 00.
    void text(std::u16string_view text)
    {
        u32(static_cast<std::uint32_t>(text.size()));
        for (const char16_t unit : text) {
            _out.push_back(static_cast<std::uint8_t>(unit));
            _out.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
    }

private:
    std::vector<std::uint8_t>& _out;
};

// Bounds-checked reader: every read past the end fails and stays failed.
class ByteReader {
public:
    ByteReader(const std::uint8_t* bytes, std::size_t size) : _bytes(bytes), _size(size) {}

    bool failed() const { return _failed; }

    // A failed read yields 0 and sets the sticky flag, so callers can check failed() once after a
    // group of reads.
    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        if (_take(4)) {
            for (int i = 0; i < 4; ++i) {
                value |= static_cast<std::uint32_t>(_bytes[_offset - 4 + i]) << (8 * i);
            }
        }
        return value;
    }
    std::uint64_t u64()
    {
        const std::uint64_t low = u32();
        return low | (static_cast<std::uint64_t>(u32()) << 32);
    }
    // Answers a pointer into the input, not a copy, or null past the end.
    const std::uint8_t* bytes(std::size_t size) { return _take(size) ? _bytes + _offset - size : nullptr; }
    std::u16string text()
    {
        const std::uint32_t units = u32();
        // The product is taken in size_t so a length near 0xFFFFFFFF cannot wrap to a small size.
        // Too long a length fails bytes and leaves the text empty.
        const std::uint8_t* raw = bytes(static_cast<std::size_t>(units) * 2);
        std::u16string text;
        if (raw != nullptr) {
            text.resize(units);
            for (std::uint32_t i = 0; i < units; ++i) {
                text[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
            }
        }
        return text;
    }
    bool atEnd() const { return _offset == _size; }

private:
    bool _take(std::size_t size)
    {
        // Comparing against the remaining count avoids overflow in _offset + size. _offset never
        // passes _size, so the subtraction cannot wrap.
        if (_failed || size > _size - _offset) {
            _failed = true;
            return false;
        }
        _offset += size;
        return true;
    }

    const std::uint8_t* _bytes;
    std::size_t _size;
    std::size_t _offset = 0;
    bool _failed = false;
};

// A folder name read from disk must stay a single, plain name inside the key's
// folder: only the characters that folderNameFor produces, with its "~".
bool isSafeFolderName(std::string_view folder)
{
    // Only letters, digits, "_", "-" and "~" are allowed, so neither "/" nor a dot name can
    // appear.
    if (folder.empty() || folder.size() > 64 || folder.find('~') == std::string_view::npos) {
        return false;
    }
    return std::all_of(folder.begin(), folder.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '~';
    });
}

}  // namespace

const ValueEntry* KeyRecord::findValue(std::u16string_view name) const noexcept
{
    const auto found = std::find_if(_values.begin(), _values.end(),
                                    [name](const ValueEntry& value) { return RegistryNames::equal(value.name, name); });
    return found == _values.end() ? nullptr : &*found;
}

const SubKeyEntry* KeyRecord::findSubKey(std::u16string_view name) const noexcept
{
    const auto found = std::find_if(_subKeys.begin(), _subKeys.end(),
                                    [name](const SubKeyEntry& key) { return RegistryNames::equal(key.name, name); });
    return found == _subKeys.end() ? nullptr : &*found;
}

// A new value is appended, which keeps first-set order. The stamp moves even when the data is
// unchanged.
void KeyRecord::setValue(std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size)
{
    auto value = std::find_if(_values.begin(), _values.end(),
                              [name](const ValueEntry& entry) { return RegistryNames::equal(entry.name, name); });
    if (value == _values.end()) {
        value = _values.insert(_values.end(), ValueEntry{std::u16string(name), 0, {}});
    }
    value->type = type;
    value->data.assign(data, data + size);
    ++_valueStamp;
}

bool KeyRecord::removeValue(std::u16string_view name)
{
    const auto found = std::find_if(_values.begin(), _values.end(),
                                    [name](const ValueEntry& value) { return RegistryNames::equal(value.name, name); });
    if (found == _values.end()) {
        return false;
    }
    _values.erase(found);
    ++_valueStamp;
    return true;
}

void KeyRecord::clearValues()
{
    // The stamp moves only when something was actually removed.
    if (!_values.empty()) {
        _values.clear();
        ++_valueStamp;
    }
}

const SubKeyEntry& KeyRecord::addSubKey(std::u16string_view name)
{
    // The id is taken and then incremented, so each sub-key added to this record gets the next id.
    // No existing entry of the same name is looked for.
    SubKeyEntry entry{std::u16string(name), RegistryNames::folderNameFor(name, _nextChildId++)};
    // lower_bound keeps the table sorted; the returned reference lasts until the table next
    // changes.
    const auto position = std::lower_bound(_subKeys.begin(), _subKeys.end(), entry.name,
                                           [](const SubKeyEntry& key, const std::u16string& newName) {
                                               return RegistryNames::less(key.name, newName);
                                           });
    ++_subKeyStamp;
    return *_subKeys.insert(position, std::move(entry));
}

bool KeyRecord::removeSubKey(std::u16string_view name)
{
    const auto found = std::find_if(_subKeys.begin(), _subKeys.end(),
                                    [name](const SubKeyEntry& key) { return RegistryNames::equal(key.name, name); });
    if (found == _subKeys.end()) {
        return false;
    }
    _subKeys.erase(found);
    ++_subKeyStamp;
    return true;
}

std::vector<std::uint8_t> KeyRecord::serialize() const
{
    std::vector<std::uint8_t> out;
    ByteWriter writer(out);
    writer.bytes(kMagic, sizeof kMagic);
    writer.u32(kFormatVersion);
    writer.u64(_valueStamp);
    writer.u64(_subKeyStamp);
    writer.u32(_nextChildId);
    writer.u32(static_cast<std::uint32_t>(_subKeys.size()));
    for (const SubKeyEntry& key : _subKeys) {
        writer.text(key.name);
        writer.u32(static_cast<std::uint32_t>(key.folder.size()));
        writer.bytes(key.folder.data(), key.folder.size());
    }
    writer.u32(static_cast<std::uint32_t>(_values.size()));
    for (const ValueEntry& value : _values) {
        writer.text(value.name);
        writer.u32(value.type);
        writer.u32(static_cast<std::uint32_t>(value.data.size()));
        writer.bytes(value.data.data(), value.data.size());
    }
    // The CRC covers the magic and header as well.
    writer.u32(crc32Of(out.data(), out.size()));
    return out;
}

Win32Error KeyRecord::parse(const std::uint8_t* bytes, std::size_t size, KeyRecord& record)
{
    // The size check comes before memcmp, so the magic and CRC are known to fit.
    if (size < sizeof kMagic + 4 || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return kErrorBadDatabase;
    }
    ByteReader checksum(bytes + size - 4, 4);
    if (checksum.u32() != crc32Of(bytes, size - 4)) {
        return kErrorBadDatabase;
    }
    // The trailing CRC is left out, so atEnd means exactly the body was consumed.
    ByteReader reader(bytes, size - 4);
    reader.bytes(sizeof kMagic);
    if (reader.u32() != kFormatVersion) {
        return kErrorBadDatabase;
    }
    KeyRecord parsed;
    parsed._valueStamp = reader.u64();
    parsed._subKeyStamp = reader.u64();
    parsed._nextChildId = reader.u32();
    const std::uint32_t subKeyCount = reader.u32();
    // The loop stops at the first failed read, so a huge bogus count does not keep iterating.
    for (std::uint32_t i = 0; i < subKeyCount && !reader.failed(); ++i) {
        SubKeyEntry key;
        key.name = reader.text();
        const std::uint32_t folderSize = reader.u32();
        if (const std::uint8_t* folder = reader.bytes(folderSize)) {
            key.folder.assign(reinterpret_cast<const char*>(folder), folderSize);
        }
        // Names are checked only when the reads succeeded; a failed read is caught by the final
        // check.
        if (!reader.failed() && !isSafeFolderName(key.folder)) {
            return kErrorBadDatabase;
        }
        parsed._subKeys.push_back(std::move(key));
    }
    const std::uint32_t valueCount = reader.u32();
    for (std::uint32_t i = 0; i < valueCount && !reader.failed(); ++i) {
        ValueEntry value;
        value.name = reader.text();
        value.type = reader.u32();
        const std::uint32_t dataSize = reader.u32();
        if (const std::uint8_t* data = reader.bytes(dataSize)) {
            value.data.assign(data, data + dataSize);
        }
        parsed._values.push_back(std::move(value));
    }
    // Leftover bytes are rejected as well as short ones.
    if (reader.failed() || !reader.atEnd()) {
        return kErrorBadDatabase;
    }
    // On any error the caller's record stays untouched.
    record = std::move(parsed);
    return kErrorSuccess;
}

}  // namespace platform::registry
