/*
 * Finds Mozilla-family profile folders under the user's home folder. The Firefox lookup and the
 * Netscape list lookup both go through readDefaultProfile, which parses "profiles.ini" with
 * JProfileParser and picks the default section. The Netscape registry lookup reads "registry.dat"
 * and takes the path that follows its directory marker. The find functions log their result at
 * level 0 and return an empty path when anything fails.
 */
#include "sockets/JInet/Sniff/JMozillaProfiles.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "runtime/Code/QvNativeText.h"
#include "runtime/Code/Shell/QvShell.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Sniff/JProfileParser.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFirefoxFunction = u"sockets::jinet::JSettingsFirefox::findPrefs()";
constexpr const QvChar* kNetscapeFunction = u"sockets::jinet::JSettingsNetscape::findPrefs()";
constexpr int32 kCsidlProfile = 40;
constexpr std::size_t kLargestRegistrySize = 100000;
// The length 10 includes the zero byte, so a match needs "directory" followed immediately by a
// zero byte.
constexpr std::string_view kDirectoryMarker{"directory\0", 10};

std::filesystem::path pathOf(const QvString& text)
{
    return std::filesystem::path(QvNativeText::toUTF8(text.getText()));
}

// folder + suffix, or empty when there is no home folder.
QvString underHome(const QvChar* suffix)
{
    const QvString home = JMozillaProfiles::getHomeFolder();
    return home.getLength() == 0 ? QvString() : home + suffix;
}

// The default profile of the folder's list; empty without a folder or a profile.
QvString defaultProfileIn(const QvString& folder)
{
    QvString path;
    if (folder.getLength() != 0) JMozillaProfiles::readDefaultProfile(folder, path);
    return path;
}

} // namespace

QvString JMozillaProfiles::getHomeFolder()
{
    std::array<QvChar, QvShell::kMaxPath> buffer{};
    if (!QvShell::getFolderPath(kCsidlProfile, buffer.data(), static_cast<uint32>(buffer.size()))) return QvString();
    return QvString(buffer.data());
}

QvString JMozillaProfiles::getFirefoxFolder()
{
    return underHome(u"/.mozilla/firefox");
}

QvString JMozillaProfiles::getNetscapeFolder()
{
    return underHome(u"/.netscape/NSB");
}

QvString JMozillaProfiles::getMozillaRegistryFile()
{
    return underHome(u"/.mozilla/registry.dat");
}

QvResult JMozillaProfiles::readDefaultProfile(const QvString& folder, QvString& path)
{
    path.clear();
    const QvString listFile = folder + u"/profiles.ini";
    std::error_code error;
    // The error_code form returns false instead of throwing when the path cannot be checked.
    if (!std::filesystem::is_regular_file(pathOf(listFile), error))
        return QvResult(QvError::eNotFound, u"Mozilla registry list not found");

    JProfileParser parser;
    parser.parse(listFile);
    for (const JProfileParser::Section& section : parser.getSections()) {
        // The "General" section is skipped whatever its case, because the comparison ignores case.
        if (section.getName().compareNoCase(u"General").getCode() == QvStatus::eEqualTo) continue;
        QvString name;
        const bool isDefault =
            section.getString(u"Name", QvString(), name) && name.compareNoCase(u"Default").getCode() == QvStatus::eEqualTo;
        // Once a path has been found, only a section named "Default" can replace it.
        if (!isDefault && path.getLength() != 0) continue;
        int32 isRelative = -1;
        QvString profilePath;
        // A section is skipped when "IsRelative" is missing or not a number, or when "Path" is
        // missing or empty.
        if (!section.getInt(u"IsRelative", -1, isRelative) || !section.getString(u"Path", QvString(), profilePath) ||
            profilePath.getLength() == 0)
            continue;
        // For example, with folder "/h/.mozilla/firefox", Path "x.default" and IsRelative=1, the
        // result is "/h/.mozilla/firefox/x.default". With IsRelative=0, Path is used as it stands.
        path = isRelative != 0 ? folder + u"/" + profilePath : profilePath;
        if (isDefault) break;
    }
    return QvResult(QvError::eNoError);
}

QvString JMozillaProfiles::findFirefoxProfile()
{
    const QvString path = defaultProfileIn(getFirefoxFolder());
    QvDebug::logMessage(0, kFirefoxFunction, nullptr, u"CSettingsFirefox::_findProfile_10: %s", path.getText());
    return path;
}

QvString JMozillaProfiles::findNetscapeProfileFromList()
{
    const QvString path = defaultProfileIn(getNetscapeFolder());
    QvDebug::logMessage(0, kNetscapeFunction, nullptr, u"JSettingsNetscape::_findProfile_80: %s", path.getText());
    return path;
}

QvString JMozillaProfiles::findNetscapeProfileFromRegistry()
{
    QvString path;
    const QvString file = getMozillaRegistryFile();
    std::error_code error;
    // With no registry path, size is 0 and the file is not read. When file_size fails, it sets
    // error, which is checked next.
    const auto size = file.getLength() == 0 ? 0 : std::filesystem::file_size(pathOf(file), error);
    if (!error && size != 0) {
        std::ifstream stream(pathOf(file), std::ios::binary);
        if (stream) {
            // At most 100000 bytes are read, so a larger file is cut off. gcount then shrinks the
            // buffer to what was actually read.
            std::string bytes(kLargestRegistrySize, '\0');
            stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<std::size_t>(stream.gcount()));
            path = parseMozillaRegistry(bytes);
        }
    }
    QvDebug::logMessage(0, kNetscapeFunction, nullptr, u"JSettingsNetscape::_findProfile_62: %s", path.getText());
    return path;
}

QvString JMozillaProfiles::parseMozillaRegistry(std::string_view bytes)
{
    const std::size_t marker = bytes.find(kDirectoryMarker);
    if (marker == std::string_view::npos) return QvString();
    std::string_view text = bytes.substr(marker + kDirectoryMarker.size());
    // If no zero byte follows, the path runs to the end of the bytes read.
    text = text.substr(0, text.find('\0'));
    return QvNativeText::fromUTF8(text);
}

} // namespace sockets::jinet
