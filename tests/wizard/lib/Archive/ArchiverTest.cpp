/*
 * Tests Archiver together with ArchiveFactory. Each test asks the factory for an archiver and
 * schema pair for report.zip, fills the schema, runs the archiver, and checks the zip with the
 * ZipChecks helpers: that the tools accept it with the listed names, and that each entry holds its
 * source file's bytes. The tests cover entry order, an empty schema, skipping entries that are not
 * regular files (links, FIFOs, sockets and a file swapped for a link after the schema was built),
 * backslashes in names, and names that are not UTF-8. LogCapture counts the lines logged for each
 * skipped file.
 */
#include "wizard/lib/Archive/Archiver.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wizard/lib/Archive/ArchiveFactory.h"
#include "wizard/lib/Archive/ArchiveSchema.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/support/ZipChecks.h"

namespace archiver_test {
namespace {

namespace fs = std::filesystem;

// A UNIX socket bound at a path for the life of the object.
class BoundSocket {
public:
    // SOCK_CLOEXEC keeps the descriptor out of any child process started during the test.
    explicit BoundSocket(const fs::path& path) : _descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zero-initialised address and the copy limit of sizeof sun_path - 1 keep the path
        // zero-terminated. A longer path is cut short and bound under the shorter name.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // A successful bind creates a socket file at the path, which gives the tree an entry that
        // is neither a file nor a folder.
        EXPECT_EQ(::bind(_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    }
    // Closing the descriptor does not remove the socket file, so it stays in the tree for the rest
    // of the test.
    ~BoundSocket() { ::close(_descriptor); }
    // Copying is deleted so the descriptor is closed exactly once.
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int _descriptor;
};

class ArchiverTest : public ::testing::Test {
protected:
    fs::path pathOf(const std::string& name) const { return _folder.path() / name; }
    static QvString qv(const fs::path& path) { return qvtest::qvString(path.string()); }
    void writeFile(const std::string& name, const std::string& content) const
    {
        // Binary mode writes the content byte for byte, which expectZipHolds later compares.
        std::ofstream(pathOf(name), std::ios::binary) << content;
    }
    // Runs the archiver on a thread of its own, so that a blocked open fails the
    // test instead of hanging it; a FIFO's reader is freed by opening its writer.
    QvResult runWithin(Archiver& archiver, const fs::path& fifo)
    {
        // std::launch::async forces a separate thread, so the 30-second wait really limits how
        // long the run can block.
        auto running = std::async(std::launch::async, [&archiver] { return archiver.run(); });
        if (running.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
            ADD_FAILURE() << "packing blocked";
            // The archiver blocked opening the FIFO for reading, so a reader exists and this
            // non-blocking open for writing succeeds. That frees the reader, and closing the
            // writer gives it end of file.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        // get waits for the run to finish, whether or not it timed out, so the archiver is never
        // left running past the test.
        return running.get();
    }

    qvtest::TemporaryFolder _folder;
};

TEST_F(ArchiverTest, WritesTheEntriesInSourcePathOrder)
{
    fs::create_directories(pathOf("logs/sub"));
    writeFile("logs/b.log", "b");
    writeFile("logs/A.log", "A");
    writeFile("logs/sub/c.log", "c");
    std::shared_ptr<Archiver> archiver;
    std::shared_ptr<ArchiveSchema> schema;
    ASSERT_EQ(ArchiveFactory::create(qv(pathOf("report.zip")), archiver, schema).getCode(), QvError::eNoError);
    ASSERT_TRUE(archiver && schema);
    // The adds are out of order, and sub/c.log lands at "KVL/c.log": entry names use only the file
    // name under the given folder.
    ASSERT_EQ(schema->addFile(qv(pathOf("logs/sub/c.log")), u"KVL").getCode(), QvError::eNoError);
    ASSERT_EQ(schema->addFile(qv(pathOf("logs/b.log")), u"KVL").getCode(), QvError::eNoError);
    ASSERT_EQ(schema->addFile(qv(pathOf("logs/A.log")), u"KVL").getCode(), QvError::eNoError);

    ASSERT_EQ(archiver->run().getCode(), QvError::eNoError);
    // The schema is checked after running to show that running does not consume or change its
    // entries.
    EXPECT_EQ(schema->getEntries().size(), 3u) << "running leaves the schema as it was";
    // Sorted by source path, uppercase "A" comes before "b", which sets the expected entry order.
    qvtest::expectZipPassesTools(pathOf("report.zip"), {"KVL/A.log", "KVL/b.log", "KVL/c.log"});
    qvtest::expectZipHolds(pathOf("report.zip"), {{"KVL/A.log", pathOf("logs/A.log")},
                                                  {"KVL/b.log", pathOf("logs/b.log")},
                                                  {"KVL/c.log", pathOf("logs/sub/c.log")}});
}

TEST_F(ArchiverTest, AnEmptySchemaFailsAtCloseAndLeavesNoZip)
{
    std::shared_ptr<Archiver> archiver;
    std::shared_ptr<ArchiveSchema> schema;
    ASSERT_EQ(ArchiveFactory::create(qv(pathOf("report.zip")), archiver, schema).getCode(), QvError::eNoError);
    const QvResult result = archiver->run();
    // With no entries the run fails at the closing step with eBadState, and its message names the
    // failing check.
    EXPECT_EQ(result.getCode(), QvError::eBadState);
    EXPECT_NE(qvtest::message(result).find("_canFinalizeArchive"), std::string::npos) << qvtest::message(result);
    // The folder stays empty, so a failed run leaves no partial zip behind.
    EXPECT_TRUE(fs::is_empty(_folder.path()));
}

TEST_F(ArchiverTest, PacksOnlyRegularFilesAndLogsEveryFileLeftOut)
{
    fs::create_directories(pathOf("tree/sub"));
    fs::create_directories(pathOf("outside"));
    writeFile("outside/secret.txt", "not the user's report");
    writeFile("tree/report.txt", "report");
    writeFile("tree/sub/detail.log", "detail");
    writeFile("tree/replaced.log", "replaced by a link before packing");
    // Both links point outside the tree, so packing them would put outside content into the
    // archive.
    fs::create_symlink(pathOf("outside/secret.txt"), pathOf("tree/fileLink.txt"));
    fs::create_directory_symlink(pathOf("outside"), pathOf("tree/sub/folderLink"));
    ASSERT_EQ(::mkfifo(pathOf("tree/fifo").c_str(), 0600), 0);
    const BoundSocket socket(pathOf("tree/sub/socket"));

    std::shared_ptr<Archiver> archiver;
    std::shared_ptr<ArchiveSchema> schema;
    ASSERT_EQ(ArchiveFactory::create(qv(pathOf("report.zip")), archiver, schema).getCode(), QvError::eNoError);
    // The capture starts before addDirectoryTree, so lines logged during the tree walk are counted
    // along with those logged while packing.
    qvtest::LogCapture log;
    ASSERT_EQ(schema->addDirectoryTree(qv(pathOf("tree")), u"KVL", u"*.*").getCode(), QvError::eNoError);
    // A link planted after the schema was built is refused when the file is opened.
    fs::remove(pathOf("tree/replaced.log"));
    // The schema recorded a regular file at this path. From this point the path is a link, so only
    // the check made when the file is opened can leave it out.
    fs::create_symlink(pathOf("outside/secret.txt"), pathOf("tree/replaced.log"));

    // runWithin is used because opening the FIFO for reading could block the run.
    ASSERT_EQ(runWithin(*archiver, pathOf("tree/fifo")).getCode(), QvError::eNoError);
    qvtest::expectZipPassesTools(pathOf("report.zip"), {"KVL/report.txt", "KVL/sub/detail.log"});
    qvtest::expectZipHolds(pathOf("report.zip"), {{"KVL/report.txt", pathOf("tree/report.txt")},
                                                  {"KVL/sub/detail.log", pathOf("tree/sub/detail.log")}});
    for (const char* leftOut : {"tree/fileLink.txt", "tree/sub/folderLink", "tree/fifo", "tree/sub/socket",
                                "tree/replaced.log"}) {
        // Each expected line starts with the quoted path followed by the fixed suffix. Each
        // left-out path must be logged exactly once, whether it was skipped during the walk or
        // when opened.
        const std::u16string line = qvtest::wide(qv(pathOf(leftOut))) + u"' is left out of the archive";
        EXPECT_EQ(log.countStartingWith(2, u"'" + line), 1u) << leftOut;
    }
}

// Support opens these archives on Windows, where "\" separates folders too: a
// folder named "..\..\Startup" must not become two parent references.
TEST_F(ArchiverTest, BackslashesInFileAndFolderNamesBecomeUnderscores)
{
    // On this platform a backslash is an ordinary character, so this creates a single folder whose
    // name contains backslashes.
    fs::create_directories(pathOf("tree/..\\..\\Startup"));
    writeFile("tree/..\\..\\Startup/run.bat", "run");
    writeFile("tree/C:\\evil.txt", "evil");
    writeFile("tree/plain.log", "plain");
    std::shared_ptr<Archiver> archiver;
    std::shared_ptr<ArchiveSchema> schema;
    ASSERT_EQ(ArchiveFactory::create(qv(pathOf("report.zip")), archiver, schema).getCode(), QvError::eNoError);
    ASSERT_EQ(schema->addDirectoryTree(qv(pathOf("tree")), u"KVL", u"*.*").getCode(), QvError::eNoError);
    // The same file is added a second time under "single", so it must appear in the archive under
    // both folders.
    ASSERT_EQ(schema->addFile(qv(pathOf("tree/C:\\evil.txt")), u"single").getCode(), QvError::eNoError);

    ASSERT_EQ(archiver->run().getCode(), QvError::eNoError);
    const std::vector<std::pair<std::string, fs::path>> held = {
        {"KVL/.._.._Startup/run.bat", pathOf("tree/..\\..\\Startup/run.bat")},
        {"KVL/C:_evil.txt", pathOf("tree/C:\\evil.txt")},
        {"single/C:_evil.txt", pathOf("tree/C:\\evil.txt")},
        {"KVL/plain.log", pathOf("tree/plain.log")}};
    std::vector<std::string> names;
    // The expected names are taken from held in order, so both checks use one list.
    for (const auto& [name, source] : held) names.push_back(name);
    qvtest::expectZipPassesTools(pathOf("report.zip"), names);
    qvtest::expectZipHolds(pathOf("report.zip"), held);
}

// A file is opened by the bytes its folder lists it with: a name that is not
// UTF-8 is packed under its text, U+FFFD (EF BF BD) for each bad byte, and it
// ends no tree walk, whichever name the search returns first.
TEST_F(ArchiverTest, NamesThatAreNotUtf8ArePackedAndEndNoTreeWalk)
{
    using Held = std::vector<std::pair<std::string, fs::path>>;
    // Six ordinary folders give the tree walk entries on both sides of the badly named ones, so
    // the walk has to go on past a bad name wherever the listing puts it.
    Held inFolders;
    for (const char* folder : {"s1", "s2", "s3", "s4", "s5", "s6"}) {
        fs::create_directories(pathOf("tree") / folder);
        writeFile(std::string("tree/") + folder + "/detail.log", folder);
        inFolders.emplace_back(std::string("KVL/") + folder + "/detail.log", pathOf("tree") / folder / "detail.log");
    }
    // This folder's name starts with a byte that is not valid UTF-8, so the bad name also sits in
    // the middle of a path during the tree walk.
    fs::create_directories(pathOf("tree/\xfe sub"));
    writeFile("tree/\xfe sub/inner.log", "in a folder whose name is not UTF-8");
    writeFile("tree/\xff\xfe.log", "not UTF-8");
    writeFile("tree/plain.log", "plain");
    // Each of the two bad bytes becomes the three-byte replacement sequence, so the entry name is
    // six bytes followed by ".log".
    const std::pair<std::string, fs::path> badName{"KVL/\xEF\xBF\xBD\xEF\xBF\xBD.log", pathOf("tree/\xff\xfe.log")};
    const std::pair<std::string, fs::path> plain{"KVL/plain.log", pathOf("tree/plain.log")};
    // In source-path order: "s", then U+FFFD" sub", then U+FFFD U+FFFD.
    Held wholeTree = inFolders;
    // "plain.log" sorts ahead of the "s" folders, so it goes at the front of the expected list.
    wholeTree.insert(wholeTree.begin(), plain);
    wholeTree.emplace_back("KVL/\xEF\xBF\xBD sub/inner.log", pathOf("tree/\xfe sub/inner.log"));
    wholeTree.push_back(badName);
    struct Case {
        const char* what;
        bool tree;
        Held held;
    } cases[] = {
        {"addDirectory", false, {plain, badName}},
        {"addDirectoryTree", true, wholeTree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The zip left by the previous case is removed, so each case checks a fresh archive.
        fs::remove(pathOf("report.zip"));
        std::shared_ptr<Archiver> archiver;
        std::shared_ptr<ArchiveSchema> schema;
        ASSERT_EQ(ArchiveFactory::create(qv(pathOf("report.zip")), archiver, schema).getCode(), QvError::eNoError);
        qvtest::LogCapture log;
        const QvResult added = c.tree ? schema->addDirectoryTree(qv(pathOf("tree")), u"KVL", u"*.*")
                                      : schema->addDirectory(qv(pathOf("tree")), u"KVL", u"*.*");
        EXPECT_EQ(added.getCode(), QvError::eNoError) << qvtest::message(added);
        ASSERT_EQ(archiver->run().getCode(), QvError::eNoError);
        std::vector<std::string> names;
        for (const auto& [name, source] : c.held) names.push_back(name);
        qvtest::expectZipPassesTools(pathOf("report.zip"), names);
        qvtest::expectZipHolds(pathOf("report.zip"), c.held);
        // No line starting with a quote means that no file, the badly named ones included, was
        // left out.
        EXPECT_EQ(log.countStartingWith(2, u"'"), 0u) << "no file is left out";
    }
}

}  // namespace
}  // namespace archiver_test
