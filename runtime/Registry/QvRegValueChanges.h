#pragma once
// Several value changes of one registry entry, for QvRegEntry::changeValues:
// values to set (integers and texts, stored as setInt32 and setString store
// them) and values to delete, applied in the order they were added.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvRegValueChanges
{
public:
    using Change = platform::registry::RegistryKey::ValueChange;

    void setInt32(const QvString& name, int32 value)
    {
        std::vector<uint8> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        _changes.push_back({textOf(name), false, platform::registry::kRegDword, std::move(bytes)});
    }

    void setString(const QvString& name, const QvString& value)
    {
        const auto* first = reinterpret_cast<const uint8*>(value.getText());
        std::vector<uint8> bytes(first, first + (value.getLength() + 1) * sizeof(QvChar));  // with its terminator
        _changes.push_back({textOf(name), false, platform::registry::kRegSz, std::move(bytes)});
    }

    void deleteValue(const QvString& name) { _changes.push_back({textOf(name), true, 0, {}}); }

    const std::vector<Change>& changes() const { return _changes; }

private:
    static std::u16string textOf(const QvString& name) { return std::u16string(name.getText(), name.getLength()); }

    std::vector<Change> _changes;
};
