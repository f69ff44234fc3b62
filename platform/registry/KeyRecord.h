#pragma once
// The contents of one registry key: its values and the table of its sub-keys,
// and the byte form in which a key folder stores them (its key file).
//
// Key file, all integers little-endian:
//   offset 0   8  magic "QVREGKEY"
//          8   4  format version, 1
//         12   8  value stamp: counts every value set or deleted
//         20   8  sub-key stamp: counts every sub-key added or removed
//         28   4  id of the next sub-key folder
//         32   4  sub-key count N, then N times:
//                   4 name length in UTF-16 units, the name (UTF-16LE, stored case),
//                   4 folder name length in bytes, the folder name (ASCII)
//              4  value count M, then M times:
//                   4 name length in UTF-16 units, the name (UTF-16LE, stored case),
//                   4 value type, 4 data size, the data bytes exactly as set
//              4  CRC-32 (zlib) of every byte before it
// Sub-keys are kept sorted by RegistryNames::less (the enumeration order), values
// in the order they were first set. The stamps let change watchers tell value
// changes from sub-key changes without comparing contents.

#include "platform/registry/RegistryErrors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

struct SubKeyEntry {
    std::u16string name;
    std::string folder;
};

struct ValueEntry {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

class KeyRecord {
public:
    std::uint64_t valueStamp() const noexcept { return _valueStamp; }
    std::uint64_t subKeyStamp() const noexcept { return _subKeyStamp; }
    const std::vector<SubKeyEntry>& subKeys() const noexcept { return _subKeys; }
    const std::vector<ValueEntry>& values() const noexcept { return _values; }

    const ValueEntry* findValue(std::u16string_view name) const noexcept;
    const SubKeyEntry* findSubKey(std::u16string_view name) const noexcept;

    // Replaces the data and type of a value (its stored name keeps its case)
    // or appends a new one; counts as a value change.
    void setValue(std::u16string_view name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size);
    // False when there is no such value (nothing changes).
    bool removeValue(std::u16string_view name);
    void clearValues();

    // Adds a sub-key with a fresh folder name and answers that entry.
    const SubKeyEntry& addSubKey(std::u16string_view name);
    // False when there is no such sub-key.
    bool removeSubKey(std::u16string_view name);

    std::vector<std::uint8_t> serialize() const;
    // kErrorBadDatabase when the bytes are not a whole, undamaged key file
    // (including a folder name that could leave the key's folder).
    static Win32Error parse(const std::uint8_t* bytes, std::size_t size, KeyRecord& record);

private:
    std::uint64_t _valueStamp = 0;
    std::uint64_t _subKeyStamp = 0;
    std::uint32_t _nextChildId = 1;
    std::vector<SubKeyEntry> _subKeys;
    std::vector<ValueEntry> _values;
};

}  // namespace platform::registry
