#pragma once
// The preferences ("prefs.js") of a Mozilla browser's default profile, loaded
// once per sniff. Values are found by their key in the file's user preference
// lines (user_pref("key", value);).

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class JSettingsMozillaBase
{
public:
    JSettingsMozillaBase() = default;
    virtual ~JSettingsMozillaBase() = default;
    JSettingsMozillaBase(const JSettingsMozillaBase&) = delete;
    JSettingsMozillaBase& operator=(const JSettingsMozillaBase&) = delete;

    // The preferences file's path; empty when no profile is found.
    virtual QvString findPrefs() = 0;
    // The browser's name in messages ("Firefox").
    virtual const QvChar* getName() const = 0;

    // Reads the file unless it is loaded already (failures are logged at level
    // 0, and so is a file over 16 MiB, which is not read): true when the
    // preferences text is not empty.
    bool load();
    // findPrefsValue over the loaded text.
    bool getValue(const QvString& key, QvString& value) const;

    // The value of the key in a preferences text. The key is searched with a
    // closing double quote appended (so "network.proxy.http" does not find
    // "network.proxy.http_port"), first occurrence, case-sensitive; spaces and
    // commas after it are skipped; a quoted value ends at the next quote or ")",
    // an unquoted one at a space, comma, quote or ")". False when the key or the
    // value's end is missing.
    static bool findPrefsValue(const QvString& prefsText, const QvString& key, QvString& value);

    // "<profile>/prefs.js" ("/" added unless the profile ends with "/" or "\"),
    // or empty for an empty profile.
    static QvString prefsPathOf(const QvString& profile);

private:
    void logTooLarge(const QvString& path) const;
    QvString _text;
};

} // namespace sockets::jinet
