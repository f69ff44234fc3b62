/*
 * Resolves the XDG base folders and the named user folders. baseFolder takes an absolute
 * environment value or a folder under home. userNamedFolder scans user-dirs.dirs line by line,
 * decoding each matching quoted value with folderOfValue. Only absolute values and values starting
 * with $HOME count, and the last valid matching line wins; without one, the result is home
 * followed by the default name.
 */
#include "platform/paths/XdgUserFolders.h"

#include "platform/paths/UserConfigFolder.h"
#include "platform/paths/UserHomeFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace platform::paths {

namespace {

std::filesystem::path baseFolder(const char* variable, const char* underHome)
{
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return value;
    }
    std::filesystem::path home = userHomeFolder();
    if (home.empty()) {
        return {};
    }
    return home / underHome;
}

// The folder of one value of user-dirs.dirs, quotes included; nullopt for a
// value of another form, which xdg-user-dirs would not have written.
std::optional<std::filesystem::path> folderOfValue(std::string_view quoted, const std::filesystem::path& home)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return std::nullopt;
    }
    std::string value;
    // Walks between the quotes; a backslash is dropped and the next character kept, unless that
    // character is the closing quote: "a\"b" decodes to a"b.
    for (std::size_t index = 1; index + 1 < quoted.size(); ++index) {
        if (quoted[index] == '\\' && index + 2 < quoted.size()) {
            ++index;  // the file escapes '"', '\\', '$' and '`' as a shell would read them
        }
        value.push_back(quoted[index]);
    }
    constexpr std::string_view kHome = "$HOME";
    // $HOME is replaced only as a whole first component: "$HOME/Docs" gives home/Docs, "$HOME" or
    // "$HOME/" gives home, and "$HOMEX" falls through and is refused because it is not absolute.
    if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        if (home.empty()) {
            return std::nullopt;
        }
        std::string rest = value.substr(kHome.size());
        return rest.size() <= 1 ? home : home / rest.substr(1);
    }
    if (!value.empty() && value.front() == '/') {
        return std::filesystem::path(value);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path userDataFolder()
{
    return baseFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path userCacheFolder()
{
    return baseFolder("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path userNamedFolder(std::string_view key, std::string_view defaultName)
{
    const std::filesystem::path home = userHomeFolder();
    std::optional<std::filesystem::path> folder;
    if (std::filesystem::path config = userConfigFolder(); !config.empty()) {
        std::ifstream file(config / "user-dirs.dirs");
        std::string line;
        while (std::getline(file, line)) {
            std::string_view text(line);
            // If the line is all blanks, npos is clamped to the size, which leaves the text empty.
            text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
            // The key must be followed directly by "=", so a longer key that merely starts with it
            // does not match.
            if (!text.starts_with(key) || text.substr(key.size()).substr(0, 1) != "=") {
                continue;
            }
            std::string_view value = text.substr(key.size() + 1);
            // Trailing blanks and carriage returns are cut; for an all-blank value
            // find_last_not_of gives npos, npos + 1 wraps to 0, and the whole value is removed.
            value.remove_suffix(value.size() - (value.find_last_not_of(" \t\r") + 1));
            // A line that does not decode leaves any earlier valid match in place.
            if (auto found = folderOfValue(value, home)) {
                folder = std::move(found);
            }
        }
    }
    if (folder) {
        return *folder;
    }
    if (home.empty()) {
        return {};
    }
    return home / defaultName;
}

}  // namespace platform::paths
