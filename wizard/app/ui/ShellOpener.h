#pragma once
// Opens a web address or a folder in the user's programs (ShellExecuteW
// "open"), through xdg-open found along PATH and started with an argument
// list: no shell ever sees the target, and the call does not wait for it.
// Only http and https addresses and existing folders are opened; anything
// else is refused and logged (without the target's text).

#include <functional>
#include <string>
#include <vector>

namespace ui {

class ShellOpener
{
public:
    // Starts program (an absolute path) with the arguments (argv[0] first);
    // true when it started. Tests put a recorder here.
    using Launcher = std::function<bool(const std::u16string& program, const std::vector<std::u16string>& arguments)>;

    // The process stand-in's launcher; the child is reaped when it ends and its
    // standard streams are /dev/null.
    static Launcher processLauncher();

    explicit ShellOpener(Launcher launcher = processLauncher());

    // http:// or https:// with a host part and no control character or
    // blank, or the absolute path of an existing folder.
    static bool isOpenable(const std::u16string& target);
    // The first executable xdg-open along PATH; empty when there is none.
    static std::u16string findOpener();

    // False when refused, when xdg-open is not found, or when it did not start.
    bool open(const std::u16string& target) const;

private:
    Launcher _launcher;
};

}  // namespace ui
