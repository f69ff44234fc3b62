// When the program loads the GTK backend's module: only when GTK could find a
// display in the environment.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "wizard/app/ui/GtkBackendLoader.h"

namespace gtk_backend_loader_test {

// Each row gives an environment and the set of files that exist; displayMayBeReached gets lookup
// functions over them, so neither the real environment nor the filesystem is read. With
// XDG_RUNTIME_DIR set, only its wayland-0 socket counts, and an empty or unset XDG_RUNTIME_DIR
// makes even an existing /wayland-0 count for nothing.
TEST(GtkBackendLoaderTest, ADisplayMayBeReachedOnlyWhenTheEnvironmentNamesOneOrWaylandsSocketExists)
{
    const struct {
        std::map<std::string, std::string> variables;
        std::set<std::string> files;
        bool mayBeReached;
    } cases[] = {
        {{}, {}, false},
        {{{"DISPLAY", ":0"}}, {}, true},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, {}, true},
        {{{"WAYLAND_SOCKET", "5"}}, {}, true},
        {{{"GDK_BACKEND", "broadway"}}, {}, true},
        // Empty values count as unset.
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", ""}}, {}, false},
        // Wayland's default socket, which GTK tries without WAYLAND_DISPLAY.
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, {"/run/user/1000/wayland-0"}, true},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, {"/run/user/1000/wayland-1"}, false},
        {{{"XDG_RUNTIME_DIR", ""}}, {"/wayland-0"}, false},
        {{}, {"/wayland-0"}, false},
    };
    for (const auto& environment : cases) {
        std::string shown;
        // The trace lists the row's variables as name=value pairs so a failing row can be told
        // apart.
        for (const auto& [name, value] : environment.variables) shown += name + "=" + value + " ";
        SCOPED_TRACE(shown);
        const bool answer = ui::displayMayBeReached(
            [&environment](const char* name) {
                const auto found = environment.variables.find(name);
                // A name missing from the row answers nullptr, as getenv does for an unset
                // variable.
                return found == environment.variables.end() ? nullptr : found->second.c_str();
            },
            [&environment](const std::string& path) { return environment.files.count(path) != 0; });
        EXPECT_EQ(answer, environment.mayBeReached);
    }
}

}  // namespace gtk_backend_loader_test
