#pragma once
// Checks a zip archive with the tools users open it with: Info-ZIP's unzip
// and zipinfo and Python's zipfile module (Debian's programs, run without a
// shell in the UTF-8 locale).

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

struct ToolRun {
    int exitStatus = -1;  // -1: the program did not end normally
    std::string output;   // stdout and stderr
};

// Runs the program (an absolute path) with the arguments and waits for it.
ToolRun runTool(const std::vector<std::string>& arguments);

// `unzip -t`, `zipinfo` and `python3 -m zipfile -t` each end with status 0,
// and zipinfo lists every one of the names.
void expectZipPassesTools(const std::filesystem::path& zip, const std::vector<std::string>& names);

// Python's zipfile finds exactly these entries, in this order, and each reads
// back equal to its source file byte for byte.
void expectZipHolds(const std::filesystem::path& zip,
                    const std::vector<std::pair<std::string, std::filesystem::path>>& entries);

}  // namespace qvtest
