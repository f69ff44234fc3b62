/*
 * Opens http(s) addresses and existing absolute folders by starting xdg-open, found by walking
 * PATH, with the target passed as a separate argument. open checks the target with isOpenable,
 * looks xdg-open up again on each call, then hands the opener's path and the argument list to the
 * Launcher. The default launcher creates a detached process and does not wait for it. Refusals and
 * a missing opener are logged without the target's text.
 */
#include "wizard/app/ui/ShellOpener.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/process/ProcessLauncher.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace ui {

namespace {

bool startsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isWebAddress(std::u16string_view target)
{
    std::size_t rest = 0;
    // rest is the length of the matched scheme prefix: 8 or 7.
    if (startsWithIgnoringCase(target, u"https://")) rest = 8;
    else if (startsWithIgnoringCase(target, u"http://")) rest = 7;
    else return false;
    if (rest >= target.size() || target[rest] == u'/') return false;  // no host
    for (char16_t c : target) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool isExistingFolder(const std::u16string& target)
{
    // Only absolute paths are accepted, so nothing is resolved against the working directory.
    if (target.empty() || target[0] != u'/') return false;
    // An embedded NUL would cut the path short in the system call, so such a target is refused.
    if (target.find(u'\0') != std::u16string::npos) return false;
    std::error_code error;
    // Any filesystem error answers false; is_directory follows symbolic links, so a link to a
    // folder counts.
    return std::filesystem::is_directory(std::filesystem::path(target), error);
}

}  // namespace

ShellOpener::Launcher ShellOpener::processLauncher()
{
    return [](const std::u16string& program, const std::vector<std::u16string>& arguments) {
        platform::process::ProcessCreationParameters parameters;
        parameters.applicationName = program;
        parameters.arguments = arguments;
        // The opener and what it starts never read or write the wizard's terminal.
        parameters.detachedStreams = true;
        platform::process::CreatedProcess created;
        // Dropping the handle leaves no zombie: the stand-in reaps its child.
        return platform::process::createProcess(parameters, created) == 0;
    };
}

ShellOpener::ShellOpener(Launcher launcher) : _launcher(std::move(launcher)) {}

bool ShellOpener::isOpenable(const std::u16string& target)
{
    return isWebAddress(target) || isExistingFolder(target);
}

std::u16string ShellOpener::findOpener()
{
    // With PATH unset there is no fallback search.
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view folders(path);
    while (true) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // Empty and relative entries are skipped; with PATH=bin:/usr/bin, only /usr/bin/xdg-open
        // is tried.
        if (!folder.empty() && folder.front() == '/') {
            const std::filesystem::path candidate = std::filesystem::path(folder) / "xdg-open";
            std::error_code error;
            // Must be a regular file this process may execute; a directory named xdg-open is
            // passed over.
            if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate.u16string();
            }
        }
        // The last entry has already been tried by the time no colon remains.
        if (colon == std::string_view::npos) return {};
        folders.remove_prefix(colon + 1);
    }
}

bool ShellOpener::open(const std::u16string& target) const
{
    if (!isOpenable(target)) {
        QvDebug::logMessage(1, nullptr, nullptr, u"%s",
                            u"ShellOpener: refused a target that is neither an http(s) address nor an existing folder");
        return false;
    }
    const std::u16string opener = findOpener();
    if (opener.empty()) {
        QvDebug::logMessage(1, nullptr, nullptr, u"%s", u"ShellOpener: xdg-open was not found along PATH");
        return false;
    }
    // argv[0] is the opener's own path and the target is the only argument, so no shell parses it.
    return _launcher(opener, {opener, target});
}

}  // namespace ui
