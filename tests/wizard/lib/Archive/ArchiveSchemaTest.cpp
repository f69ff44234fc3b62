/*
 * Tests ArchiveSchema against a small tree built in a temporary folder. The first test runs a
 * table of cases, each on a fresh schema, through addFile, addDirectory and addDirectoryTree. For
 * each case it compares the result code, the start of the message and the schema's (source path,
 * entry name) pairs. The second test adds files in scrambled order and checks that getEntries
 * returns them sorted by source path, and that the archive path from the constructor is kept.
 */
#include "wizard/lib/Archive/ArchiveSchema.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"

namespace archive_schema_test {
namespace {

namespace fs = std::filesystem;

class ArchiveSchemaTest : public ::testing::Test {
protected:
    // root/a.txt, root/B.txt, root/c.log, root/sub/d.txt, root/sub/subsub/e.txt
    ArchiveSchemaTest()
    {
        // Each file's content is its own relative name, so every file exists with some bytes in
        // it.
        fs::create_directories(_folder.path() / "root" / "sub" / "subsub");
        for (const char* name : {"root/a.txt", "root/B.txt", "root/c.log", "root/sub/d.txt", "root/sub/subsub/e.txt"}) {
            std::ofstream(_folder.path() / name) << name;
        }
    }
    // This gives the platform's path spelling, which is what the expected error messages and
    // source paths hold.
    std::string native(const std::string& name) const { return (_folder.path() / name).string(); }
    QvString pathOf(const std::string& name) const { return qvtest::qvString(native(name)); }
    // The pairs keep the order that getEntries yields, so comparing vectors checks the order as
    // well as the contents.
    std::vector<std::pair<std::string, std::string>> entriesOf(const ArchiveSchema& schema) const
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const ArchiveSchema::Entry& entry : schema.getEntries()) {
            entries.emplace_back(qvtest::utf8(entry.sourcePath), qvtest::utf8(entry.entryName));
        }
        return entries;
    }

    qvtest::TemporaryFolder _folder;
};

TEST_F(ArchiveSchemaTest, ChecksPathsAndCollectsFilesFoldersAndTrees)
{
    using Entries = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        std::function<QvResult(ArchiveSchema&)> call;
        int32 code;
        // An empty messageStart accepts any message, because rfind("", 0) returns 0 for every
        // string.
        std::string messageStart;
        Entries entries;
    } cases[] = {
        {"addFile on a folder", [&](ArchiveSchema& s) { return s.addFile(pathOf("root/sub"), u"W"); },
         QvError::eBadFormat, "", {}},
        {"addFile on a missing path", [&](ArchiveSchema& s) { return s.addFile(pathOf("root/missing.txt"), u"W"); },
         QvError::eBadParameter, "File path '" + native("root/missing.txt") + "' does not exist", {}},
        {"addFile", [&](ArchiveSchema& s) { return s.addFile(pathOf("root/a.txt"), u"W"); }, QvError::eNoError, "",
         {{native("root/a.txt"), "W/a.txt"}}},
        {"addDirectory on a missing folder",
         [&](ArchiveSchema& s) { return s.addDirectory(pathOf("missing"), u"W", u"*.*"); }, QvError::eBadParameter,
         "Directory '" + native("missing") + "' does not exist", {}},
        {"addDirectory on a file", [&](ArchiveSchema& s) { return s.addDirectory(pathOf("root/a.txt"), u"W", u"*.*"); },
         QvError::eBadFormat, "", {}},
        {"addDirectory leaves the subfolder out",
         [&](ArchiveSchema& s) { return s.addDirectory(pathOf("root"), u"W", u"*.*"); }, QvError::eNoError, "",
         {{native("root/B.txt"), "W/B.txt"}, {native("root/a.txt"), "W/a.txt"}, {native("root/c.log"), "W/c.log"}}},
        {"addDirectory with a pattern",
         [&](ArchiveSchema& s) { return s.addDirectory(pathOf("root"), u"W", u"*.log"); }, QvError::eNoError, "",
         {{native("root/c.log"), "W/c.log"}}},
        {"addDirectory with no match",
         [&](ArchiveSchema& s) { return s.addDirectory(pathOf("root"), u"W", u"*.zip"); }, QvError::eNoError, "", {}},
        {"addDirectoryTree", [&](ArchiveSchema& s) { return s.addDirectoryTree(pathOf("root"), u"KVL", u"*.txt"); },
         QvError::eNoError, "",
         {{native("root/B.txt"), "KVL/B.txt"},
          {native("root/a.txt"), "KVL/a.txt"},
          {native("root/sub/d.txt"), "KVL/sub/d.txt"},
          {native("root/sub/subsub/e.txt"), "KVL/sub/subsub/e.txt"}}},
        {"addDirectoryTree on a missing folder",
         [&](ArchiveSchema& s) { return s.addDirectoryTree(pathOf("missing"), u"KVL", u"*.*"); },
         QvError::eBadParameter, "Directory '" + native("missing") + "' does not exist", {}},
        {"the same file twice",
         [&](ArchiveSchema& s) {
             // The first add must succeed. The second, identical add then fails with eExists and
             // leaves only one entry.
             EXPECT_EQ(s.addFile(pathOf("root/a.txt"), u"W").getCode(), QvError::eNoError);
             return s.addFile(pathOf("root/a.txt"), u"W");
         },
         QvError::eExists, "", {{native("root/a.txt"), "W/a.txt"}}},
        {"the same file in two folders",
         [&](ArchiveSchema& s) {
             // The same source under a different folder gives a second, distinct entry name. Both
             // are kept, and V is expected before W even though W was added first.
             EXPECT_EQ(s.addFile(pathOf("root/a.txt"), u"W").getCode(), QvError::eNoError);
             return s.addFile(pathOf("root/a.txt"), u"V");
         },
         QvError::eNoError, "", {{native("root/a.txt"), "V/a.txt"}, {native("root/a.txt"), "W/a.txt"}}},
    };
    // The cases share no state: each one gets its own schema, and SCOPED_TRACE names the failing
    // case in the test output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive path is never opened here. It only has to be accepted by the constructor.
        ArchiveSchema schema(u"/unused.zip");
        const QvResult result = c.call(schema);
        EXPECT_EQ(result.getCode(), c.code) << qvtest::message(result);
        // rfind(prefix, 0) == 0 is a starts-with test, so only the beginning of the message is
        // fixed.
        EXPECT_EQ(qvtest::message(result).rfind(c.messageStart, 0), 0u) << qvtest::message(result);
        EXPECT_EQ(entriesOf(schema), c.entries);
    }
}

TEST_F(ArchiveSchemaTest, EntriesComeOutInSourcePathOrder)
{
    ArchiveSchema schema(u"/unused.zip");
    // The files are added in an order unrelated to the expected one, so a sorted result must come
    // from the schema itself.
    for (const char* name : {"root/sub/subsub/e.txt", "root/c.log", "root/sub/d.txt", "root/a.txt", "root/B.txt"}) {
        // ASSERT stops the test at the first failed add, since the order check would be
        // meaningless after one.
        ASSERT_EQ(schema.addFile(pathOf(name), u"X").getCode(), QvError::eNoError);
    }
    // UTF-16 code units, case-sensitive: "B" (0x42) before "a" (0x61), "c.log" before "sub/".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {native("root/B.txt"), "X/B.txt"},
        {native("root/a.txt"), "X/a.txt"},
        {native("root/c.log"), "X/c.log"},
        {native("root/sub/d.txt"), "X/d.txt"},
        {native("root/sub/subsub/e.txt"), "X/e.txt"},
    };
    EXPECT_EQ(entriesOf(schema), expected);
    // The path given to the constructor is read back as the same text.
    EXPECT_EQ(qvtest::utf8(schema.getArchivePath()), "/unused.zip");
}

}  // namespace
}  // namespace archive_schema_test
