/*
 * Loads a Mozilla preferences file once and answers key lookups from its text. load asks the
 * subclass's findPrefs for the path, checks that the file exists and how large it is, reads the
 * bytes in chunks and keeps them as text in _text. getValue then runs the static findPrefsValue
 * over that cached text. Each refusal is logged at level 0 with the subclass's getName.
 */
#include "sockets/JInet/Sniff/JSettingsMozillaBase.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "runtime/Code/QvNativeText.h"
#include "runtime/Code/Security/QvImpersonator.h"
#include "runtime/Code/Security/QvWindowsSecurity.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFunction = u"sockets::jinet::JSettingsMozillaBase::load()";
// Preferences files hold a few hundred kilobytes; a larger one is not read at all.
constexpr std::uintmax_t kMaxPrefsBytes = 16u * 1024u * 1024u;

} // namespace

void JSettingsMozillaBase::logTooLarge(const QvString& path) const
{
    QvDebug::logMessage(0, kFunction, nullptr, u"The %s preferences file %s is larger than 16 MiB: skipped", getName(),
                        path.getText());
}

bool JSettingsMozillaBase::load()
{
    // A non-empty text means an earlier call succeeded, so later calls touch no file; after a
    // failure _text stays empty and each call tries again.
    if (_text.getLength() != 0) return true;

    // The profile lookup and the read run after start() on this impersonator, which lives until
    // load returns.
    QvImpersonator impersonator(QvWindowsSecurity::kSourceThisSession);
    impersonator.start();
    const QvString path = findPrefs();
    if (path.getLength() == 0) {
        QvDebug::logMessage(0, kFunction, nullptr, u"Could not find a %s profile", getName());
        return false;
    }

    const std::filesystem::path file(QvNativeText::toUTF8(path.getText()));
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        QvDebug::logMessage(0, kFunction, nullptr, u"Missing %s preferences file %s", getName(), path.getText());
        return false;
    }
    // A failed size query is handled like an empty file.
    const auto size = std::filesystem::file_size(file, error);
    if (error || size == 0) {
        QvDebug::logMessage(0, kFunction, nullptr, u"The %s preferences file %s is empty", getName(), path.getText());
        return false;
    }
    if (size > kMaxPrefsBytes) {
        logTooLarge(path);
        return false;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        QvDebug::logMessage(0, kFunction, nullptr, u"Failed to open the %s preferences file %s", getName(),
                            path.getText());
        return false;
    }
    // The cap holds even for a file that grew since its size was taken.
    std::string bytes;
    std::array<char, 64 * 1024> chunk{};
    // A read that hits the end fails but still sets gcount, so the tail is kept: a 100 KiB file
    // gives one 64 KiB chunk, then a 36 KiB one, then a read of 0 that ends the loop.
    while (stream.read(chunk.data(), chunk.size()) || stream.gcount() > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(stream.gcount()));
        if (bytes.size() > kMaxPrefsBytes) {
            logTooLarge(path);
            return false;
        }
    }
    _text = QvNativeText::fromUTF8(bytes);
    // An empty conversion result counts as a failure and leaves nothing cached, so the next call
    // reads the file again.
    return _text.getLength() != 0;
}

bool JSettingsMozillaBase::getValue(const QvString& key, QvString& value) const
{
    return findPrefsValue(_text, key, value);
}

bool JSettingsMozillaBase::findPrefsValue(const QvString& prefsText, const QvString& key, QvString& value)
{
    if (prefsText.getLength() == 0 || key.getLength() == 0) return false;
    const QvString quotedKey = key + u"\"";
    const int32 found = prefsText.find(quotedKey);
    if (found < 0) return false;

    // Example: in user_pref("network.proxy.http_port", 8080); the search lands on the key, start
    // skips the comma and the space to reach the 8, and the unquoted value ends at ")", giving
    // 8080.
    int32 start = prefsText.findFirstNotOf(u" ,", found + static_cast<int32>(quotedKey.getLength()));
    if (start < 0) return false;
    int32 end = -1;
    if (prefsText[start] == u'"') {
        ++start;
        end = prefsText.findFirstOf(u"\")", start);
    } else {
        end = prefsText.findFirstOf(u" ,\")", start);
    }
    if (end < 0) return false;
    value = prefsText.substr(start, end - start);
    return true;
}

QvString JSettingsMozillaBase::prefsPathOf(const QvString& profile)
{
    if (profile.getLength() == 0) return QvString();
    QvString path = profile;
    if (path.endsWith(u"/") != QvStatus::eYes && path.endsWith(u"\\") != QvStatus::eYes) path += u"/";
    return path + u"prefs.js";
}

} // namespace sockets::jinet
