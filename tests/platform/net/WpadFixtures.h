#pragma once
// Points the WPAD search at fixture files for one test (never at this machine's
// resolver configuration or lease files) and restores the sources after.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/WpadSearch.h"
#include "tests/support/ScopedSeam.h"

namespace platform::net {

inline std::string wpadFixturePath(const std::string& name)
{
    const char* sourceDir = std::getenv("QV_TEST_SOURCE_DIR");
    return std::string(sourceDir != nullptr ? sourceDir : ".") + "/tests/platform/net/data/wpad/" + name;
}

class ScopedWpadSources : public qvtest::ScopedSeam<WpadSearchSources>
{
public:
    // Fixture names under data/wpad; a name that does not exist stands for a missing file.
    ScopedWpadSources(const std::string& resolverConfig, const std::vector<std::string>& leaseFiles)
        : ScopedSeam(&setWpadSearchSourcesForTesting, fixtureSources(resolverConfig, leaseFiles))
    {
    }

private:
    static WpadSearchSources fixtureSources(const std::string& resolverConfig, const std::vector<std::string>& leaseFiles)
    {
        WpadSearchSources sources;
        sources.resolverConfigPath = wpadFixturePath(resolverConfig);
        for (const std::string& name : leaseFiles) sources.dhcpLeasePaths.push_back(wpadFixturePath(name));
        // An empty list would mean the machine's lease files.
        if (sources.dhcpLeasePaths.empty()) sources.dhcpLeasePaths.push_back(wpadFixturePath("no-such.leases"));
        return sources;
    }
};

}  // namespace platform::net
