#include "platform/paths/UserConfigFolder.h"

#include "platform/paths/UserHomeFolder.h"

#include <cstdlib>

namespace platform::paths {

std::filesystem::path userConfigFolder()
{
    // The XDG rules ignore a relative value: it would depend on the working folder.
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome != nullptr && configHome[0] == '/') {
        return configHome;
    }
    std::filesystem::path home = userHomeFolder();
    if (home.empty()) {
        return {};
    }
    return home / ".config";
}

}  // namespace platform::paths
