#pragma once
// This test program doubles as a child to launch: started with
// QV_CHILD_PROBE_OUTPUT=<prefix> in its environment, it writes what it
// received (argv, open descriptors, environment, current folder) to files
// beginning with <prefix> and ends with exit code 0 before any test runs.

#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

struct ChildProbeReport {
    std::vector<std::string> arguments;    // argv, exactly as received
    std::vector<int> descriptors;          // every open descriptor, ascending
    std::vector<std::string> environment;  // "name=value", in order
    std::string workingFolder;
};

inline constexpr const char* kChildProbeVariable = "QV_CHILD_PROBE_OUTPUT";

// The path of this test program.
std::filesystem::path childProbeProgram();

// Reads the report a probe wrote under prefix; false when it wrote none.
bool readChildProbeReport(const std::filesystem::path& prefix, ChildProbeReport& report);

}  // namespace qvtest
