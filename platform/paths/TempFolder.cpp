/*
 * Picks the temporary folder from TMPDIR, read anew on each call, with "/tmp" as the fallback.
 */
#include "platform/paths/TempFolder.h"

#include <cstdlib>

namespace platform::paths {

std::filesystem::path tempFolder()
{
    if (const char* folder = std::getenv("TMPDIR"); folder != nullptr && folder[0] != '\0') {
        return folder;
    }
    return "/tmp";
}

}  // namespace platform::paths
