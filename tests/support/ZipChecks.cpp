/*
 * Runs external zip tools as child processes and checks their results with GoogleTest
 * expectations. runTool captures each program's combined output in a temporary file and turns its
 * exit into a status number. The two expect functions build argument lists, and expectZipHolds
 * passes the embedded Python script followed by the entry name and source pairs.
 */
#include "tests/support/ZipChecks.h"

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryFolder.h"

namespace qvtest {

namespace {

// Reads the archive by its central directory, as zip tools do, and compares.
constexpr const char* kCompareScript = R"(
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
pairs = list(zip(sys.argv[2::2], sys.argv[3::2]))
infos = archive.infolist()
names = [info.filename for info in infos]
if names != [name for name, _ in pairs]:
    print('entries:', names)
    sys.exit(1)
for info, (name, source) in zip(infos, pairs):
    with open(source, 'rb') as file:
        if archive.read(info) != file.read():
            print('differs:', name)
            sys.exit(1)
)";

}  // namespace

ToolRun runTool(const std::vector<std::string>& arguments)
{
    TemporaryFolder folder;
    const std::filesystem::path outputPath = folder.path() / "output.txt";
    ToolRun run;
    {
        ChildProcess child(arguments, {.output = outputPath, .environment = {"LC_ALL=C.UTF-8"}});
        // A program still running after 120 seconds is stopped, so a hung tool cannot hold up the
        // test forever.
        if (!child.waitForExit(std::chrono::seconds(120))) {
            child.stop();
        }
        // Only a normal exit sets the status; a signal or a stop leaves it at -1.
        if (child.exitStatus() && WIFEXITED(*child.exitStatus())) {
            run.exitStatus = WEXITSTATUS(*child.exitStatus());
        }
    }
    // Read after the child's scope ends but while the temporary folder still exists.
    std::ifstream in(outputPath, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

void expectZipPassesTools(const std::filesystem::path& zip, const std::vector<std::string>& names)
{
    const ToolRun unzip = runTool({"/usr/bin/unzip", "-t", zip.string()});
    EXPECT_EQ(unzip.exitStatus, 0) << unzip.output;
    const ToolRun zipinfo = runTool({"/usr/bin/zipinfo", zip.string()});
    EXPECT_EQ(zipinfo.exitStatus, 0) << zipinfo.output;
    for (const std::string& name : names) {
        // A leading space and trailing newline make the name match only at the end of a listing
        // line.
        EXPECT_NE(zipinfo.output.find(" " + name + "\n"), std::string::npos) << name << " in\n" << zipinfo.output;
    }
    const ToolRun python = runTool({"/usr/bin/python3", "-m", "zipfile", "-t", zip.string()});
    EXPECT_EQ(python.exitStatus, 0) << python.output;
}

void expectZipHolds(const std::filesystem::path& zip,
                    const std::vector<std::pair<std::string, std::filesystem::path>>& entries)
{
    // With -c, sys.argv[1] is the zip; for entries {("a.txt", "/t/a")} the script sees pairs
    // [("a.txt", "/t/a")].
    std::vector<std::string> arguments = {"/usr/bin/python3", "-c", kCompareScript, zip.string()};
    for (const auto& [name, source] : entries) {
        arguments.push_back(name);
        arguments.push_back(source.string());
    }
    const ToolRun python = runTool(arguments);
    EXPECT_EQ(python.exitStatus, 0) << python.output;
}

}  // namespace qvtest
