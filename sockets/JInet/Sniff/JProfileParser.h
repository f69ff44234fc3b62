#pragma once
// The sections of a browser's "profiles.ini", cut as the private-profile calls
// cut them: section names into a buffer of 512 characters, doubled while the
// names were cut; each section's entries into a buffer of 32768 characters
// (longer sections are cut); entries split at their first "=", entries without
// "=" ignored. Keys compare ignoring case; the first match counts. The file is
// read and parsed once, in time linear in its size; a file over 1 MiB is
// logged and gives no sections.

#include <utility>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class JProfileParser
{
public:
    class Section
    {
    public:
        explicit Section(const QvString& name) : _name(name) {}

        const QvString& getName() const { return _name; }
        // True with the value when the key is present; else the default and false.
        bool getString(const QvString& key, const QvString& defaultValue, QvString& value) const;
        // True when the key is present and its value a decimal number.
        bool getInt(const QvString& key, int32 defaultValue, int32& value) const;

        void addEntry(const QvString& key, const QvString& value) { _entries.emplace_back(key, value); }

    private:
        QvString _name;
        std::vector<std::pair<QvString, QvString>> _entries;
    };

    // Replaces the sections with the file's; a missing or too large file gives none.
    void parse(const QvString& filePath);

    // In file order.
    const std::vector<Section>& getSections() const { return _sections; }

private:
    std::vector<Section> _sections;
};

} // namespace sockets::jinet
