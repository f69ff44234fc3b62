// Packing a synthetic log tree of about 100 MB at deflate level 9: the
// project's archive schema and zip writer against Info-ZIP's `zip -9 -r` and
// Python's zipfile module (ZIP_DEFLATED, compresslevel 9) on the same tree in
// the same run. Prints the time ratio and the three output sizes.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/SyntheticLogTree.h"
#include "bench/compare/SideBySide.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Archive/ArchiveFactory.h"
#include "wizard/lib/Archive/ArchiveSchema.h"
#include "wizard/lib/Archive/Archiver.h"

// Declared here so runProgram can hand the current environment to posix_spawn.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The script walks the tree, adds each folder's files sorted by name, and names each entry
// relative to the tree's parent folder, so entry names begin with the tree's own folder.
constexpr const char* kPythonScript = R"(
import os, sys, zipfile
tree, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for folder, _, names in os.walk(tree):
        for name in sorted(names):
            path = os.path.join(folder, name)
            archive.write(path, os.path.relpath(path, os.path.dirname(tree)))
)";

// Runs the program without a shell in the folder and answers whether it exited with 0.
bool runProgram(std::vector<std::string> arguments, const fs::path& folder)
{
    // The working directory belongs to the whole process, so it is changed for the spawn and put
    // back afterwards.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    int status = -1;
    // posix_spawn does not search PATH, so argv[0] must be a full path; if the spawn fails, status
    // stays -1 and the result is false, and only a normal exit with 0 leaves status at 0.
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0) ::waitpid(child, &status, 0);
    fs::current_path(previous);
    return status == 0;
}

void packWithProject(const qvbench::SyntheticLogTree& tree, const fs::path& zip)
{
    QvString zipPath;
    zipPath.assignUTF8(zip.c_str());
    QvString treePath;
    treePath.assignUTF8(tree.tree().c_str());
    std::shared_ptr<Archiver> archiver;
    std::shared_ptr<ArchiveSchema> schema;
    // create fills archiver and schema for the given zip path; its result is not checked.
    ArchiveFactory::create(zipPath, archiver, schema);
    schema->addDirectoryTree(treePath, u"Tessarin", u"*.*");
    if (archiver->run().failed()) std::fprintf(stderr, "the project's packing failed\n");
}

double megabytes(const fs::path& path)
{
    // A missing output counts as 0 MB, so the size line still prints.
    return fs::exists(path) ? static_cast<double>(fs::file_size(path)) / 1e6 : 0;
}

}  // namespace

int main()
{
    const qvbench::SyntheticLogTree tree;
    const fs::path projectZip = tree.root() / "project.zip";
    const fs::path zipToolZip = tree.root() / "zip-tool.zip";
    const fs::path pythonZip = tree.root() / "python.zip";
    // bytes() >> 20 gives whole MiB, rounded down.
    const std::string work = "Pack " + std::to_string(tree.bytes() >> 20) + " MiB log tree, level 9";

    qvbench::printRow(qvbench::compare(
                          work, [&] { packWithProject(tree, projectZip); },
                          [&] {
                              fs::remove(zipToolZip);  // zip -r would otherwise update the old archive
                              if (!runProgram({"/usr/bin/zip", "-9", "-r", "-q", zipToolZip.string(), "Tessarin"},
                                              tree.root()))
                                  std::fprintf(stderr, "zip failed\n");
                          },
                          5),
                      "zip -9 -r");
    // The second comparison packs with the project again, so each row times the project in the
    // same run as its peer.
    qvbench::printRow(qvbench::compare(
                          work, [&] { packWithProject(tree, projectZip); },
                          [&] {
                              if (!runProgram({"/usr/bin/python3", "-c", kPythonScript, tree.tree().string(),
                                               pythonZip.string()},
                                              tree.root()))
                                  std::fprintf(stderr, "python3 zipfile failed\n");
                          },
                          5),
                      "Python zipfile");
    // Sizes are in decimal megabytes (divided by 1e6), while the row titles use MiB.
    std::printf("%-44s %12.2f MB  zip -9 -r %.2f MB  Python zipfile %.2f MB  (input %.2f MB)\n", "  output size",
                megabytes(projectZip), megabytes(zipToolZip), megabytes(pythonZip),
                static_cast<double>(tree.bytes()) / 1e6);
    return 0;
}
