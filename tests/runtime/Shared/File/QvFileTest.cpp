/*
 * Tests QvFile on Linux: opening with access, creation and flag values, reading, writing raw or in
 * text mode with CR LF line ends, and seeking, as well as the static helpers for existence, size,
 * attributes, times, moving, removing, temp and unique names, and rotating dump names. Each test
 * works in a fresh temp folder, and the fixture reads and writes in binary mode, so the bytes on
 * disk are compared exactly. Failures are checked by code and often by the Win32-style message in
 * the result. QvFileRotatingNameTest adds a printf-style pattern and helpers that create and test
 * indexed dump files.
 */
#include "runtime/Shared/File/QvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryNameForm.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::hasTemporaryNameForm;

using qvtest::utf8;

class QvFileTest : public ::testing::Test {
protected:
    std::string nativeOf(const std::string& name) const { return (_folder.path() / name).string(); }
    QvString pathOf(const std::string& name) const { return qvtest::qvString(nativeOf(name)); }
    void writeFile(const std::string& name, const std::string& content) const
    {
        // Binary mode keeps the streams from translating line ends, so the content reaches disk
        // exactly as given.
        std::ofstream(nativeOf(name), std::ios::binary) << content;
    }
    std::string readFile(const std::string& name) const
    {
        std::ifstream in(nativeOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    qvtest::TemporaryFolder _folder;
};

TEST_F(QvFileTest, WriteStringInTextModeMakesEveryLineEndCrLf)
{
    QvFile file;
    // In text mode LF, CR LF and a lone CR all become CR LF. So "a\nb\r\nc\rd" is written as
    // "a\r\nb\r\nc\r\nd", then "ä\r" with true adds its UTF-8 bytes, CR LF for the lone CR and CR
    // LF for the line end; the empty string writes nothing.
    ASSERT_EQ(file.open(pathOf("text.txt"), QvFile::kAccessWrite, QvFile::kCreateNew, QvFile::kFlagTextMode).getCode(),
              QvError::eNoError);
    ASSERT_EQ(file.writeString(u"a\nb\r\nc\rd").getCode(), QvError::eNoError);
    ASSERT_EQ(file.writeString(u"\u00e4\r", true).getCode(), QvError::eNoError);
    ASSERT_EQ(file.writeString(u"").getCode(), QvError::eNoError);
    ASSERT_EQ(file.close().getCode(), QvError::eNoError);
    EXPECT_EQ(readFile("text.txt"), "a\r\nb\r\nc\r\nd\xC3\xA4\r\n\r\n");
}

TEST_F(QvFileTest, WriteStringKeepsLineEndsAndCharactersWholeInLongTexts)
{
    // Long texts are converted in chunks; a CR LF pair or a surrogate pair may span two.
    for (std::size_t before : {32765u, 32767u, 32768u}) {
        SCOPED_TRACE(before);
        const std::u16string text = std::u16string(before, u'a') + u"\r\n\U0001F600\r";
        QvFile file;
        ASSERT_EQ(file.open(pathOf("long.txt"), QvFile::kAccessWrite, QvFile::kCreateAlways, QvFile::kFlagTextMode)
                      .getCode(),
                  QvError::eNoError);
        ASSERT_EQ(file.writeString(QvString(text.c_str())).getCode(), QvError::eNoError);
        ASSERT_EQ(file.close().getCode(), QvError::eNoError);
        EXPECT_EQ(readFile("long.txt"), std::string(before, 'a') + "\r\n\xF0\x9F\x98\x80\r\n");
    }
}

TEST_F(QvFileTest, WriteStringOutsideTextModeWritesTheTextAsItIs)
{
    QvFile file;
    // Without text mode the UTF-8 text is written unchanged, true appends a single LF, and a
    // secure string is written like any other.
    ASSERT_EQ(file.open(pathOf("raw.txt"), QvFile::kAccessWrite, QvFile::kCreateAlways).getCode(), QvError::eNoError);
    ASSERT_EQ(file.writeString(u"a\nb\r\nc\r").getCode(), QvError::eNoError);
    ASSERT_EQ(file.writeString(u"line", true).getCode(), QvError::eNoError);
    QvString secret(u"p\u00e4ss");
    secret.setSecure(true);
    ASSERT_EQ(file.writeString(secret).getCode(), QvError::eNoError);
    ASSERT_EQ(file.close().getCode(), QvError::eNoError);
    EXPECT_EQ(readFile("raw.txt"), "a\nb\r\nc\rline\np\xC3\xA4ss");
}

TEST_F(QvFileTest, WriteLinesWritesTheBytesOfWriteStringWithALineEndForEachLine)
{
    // writeLines must produce exactly the bytes of writeString(line, true) for each line, in both
    // modes. The lines include edge cases for CR and LF, a character outside the BMP, a secure
    // string, one line longer than a conversion chunk, and 3000 short lines.
    std::vector<QvString> lines = {QvString(u""), QvString(u"plain"), QvString(u"a\nb"), QvString(u"ends in CR\r"),
                                   QvString(u"\nstarts with LF"), QvString(u"CR LF\r\ninside"),
                                   QvString(u"\u00e4\U0001F600")};
    QvString secret(u"p\u00e4ss\r");
    secret.setSecure(true);
    lines.push_back(secret);
    // One line longer than a conversion chunk, and enough lines to be written in several parts.
    lines.emplace_back((std::u16string(32767, u'x') + u"\U0001F600\r" + std::u16string(40000, u'y')).c_str());
    for (int line = 0; line < 3000; ++line) lines.emplace_back(u"a line of the report, a little over forty units");
    // 0 means no flags, that is, raw mode.
    for (const uint32 mode : {uint32{QvFile::kFlagTextMode}, uint32{0}}) {
        SCOPED_TRACE(mode);
        QvFile apart;
        QvFile gathered;
        ASSERT_EQ(apart.open(pathOf("apart.txt"), QvFile::kAccessWrite, QvFile::kCreateAlways, mode).getCode(),
                  QvError::eNoError);
        ASSERT_EQ(gathered.open(pathOf("gathered.txt"), QvFile::kAccessWrite, QvFile::kCreateAlways, mode).getCode(),
                  QvError::eNoError);
        for (const QvString& line : lines) ASSERT_EQ(apart.writeString(line, true).getCode(), QvError::eNoError);
        // The "before" prefix shows that writeLines appends at the current position, and an empty
        // list adds no bytes.
        ASSERT_EQ(gathered.writeString(u"before").getCode(), QvError::eNoError);
        ASSERT_EQ(gathered.writeLines(lines).getCode(), QvError::eNoError);
        ASSERT_EQ(gathered.writeLines({}).getCode(), QvError::eNoError);
        ASSERT_EQ(apart.close().getCode(), QvError::eNoError);
        ASSERT_EQ(gathered.close().getCode(), QvError::eNoError);
        EXPECT_TRUE(readFile("gathered.txt") == "before" + readFile("apart.txt"));
    }
    QvFile closed;
    // writeLines on a file that was never opened fails its precondition.
    EXPECT_EQ(closed.writeLines(lines).getCode(), QvError::ePreconditionFailed);
}

TEST_F(QvFileTest, ReadsWritesAndSeeks)
{
    QvFile file;
    ASSERT_EQ(file.open(pathOf("data.bin"), QvFile::kAccessRead | QvFile::kAccessWrite, QvFile::kCreateNew).getCode(),
              QvError::eNoError);
    EXPECT_EQ(file.isOpen().getCode(), QvStatus::eYes);
    // Each byte equals its offset, so buffer[0] shows where a read started. Seeking -40 from the
    // end of 140 gives 100, and a 100-byte read there returns 40 bytes and sets endOfFile.
    std::string content(140, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i);
    uint32 written = 0;
    ASSERT_EQ(file.write(content.data(), 140, &written).getCode(), QvError::eNoError);
    EXPECT_EQ(written, 140u);

    // 100 bytes asked for at 40 before the end: 40 bytes and the end of the file.
    ASSERT_EQ(file.seek(-40, QvFile::kSeekEnd).getCode(), QvError::eNoError);
    char buffer[100] = {};
    bool endOfFile = false;
    uint32 got = 0;
    ASSERT_EQ(file.read(buffer, 100, &endOfFile, &got).getCode(), QvError::eNoError);
    EXPECT_EQ(got, 40u);
    EXPECT_TRUE(endOfFile);
    EXPECT_EQ(buffer[0], 100);

    // Origin 99 is treated as the start: 10, then +5 from the current position, gives 15.
    ASSERT_EQ(file.seek(10, 99).getCode(), QvError::eNoError) << "an unknown origin seeks from the start";
    ASSERT_EQ(file.seek(5, QvFile::kSeekCurrent).getCode(), QvError::eNoError);
    int64 position = 0;
    ASSERT_EQ(file.getPosition(position).getCode(), QvError::eNoError);
    EXPECT_EQ(position, 15);
    ASSERT_EQ(file.read(buffer, 10, &endOfFile).getCode(), QvError::eNoError);
    EXPECT_FALSE(endOfFile);
    EXPECT_EQ(buffer[0], 15);

    EXPECT_EQ(file.seek(-1, QvFile::kSeekBegin).getCode(), QvError::eSomeError);  // ERROR_NEGATIVE_SEEK
    // A zero size or a null buffer is a bad parameter.
    EXPECT_EQ(file.read(buffer, 0).getCode(), QvError::eBadParameter);
    EXPECT_EQ(file.read(nullptr, 1).getCode(), QvError::eBadParameter);

    // setEndOfFile(64) cuts the file and leaves the position at 64, so only the first 64 bytes
    // remain after close.
    ASSERT_EQ(file.setEndOfFile(64).getCode(), QvError::eNoError);
    ASSERT_EQ(file.getPosition(position).getCode(), QvError::eNoError);
    EXPECT_EQ(position, 64);
    ASSERT_EQ(file.flush().getCode(), QvError::eNoError);
    ASSERT_EQ(file.close().getCode(), QvError::eNoError);
    EXPECT_EQ(readFile("data.bin"), content.substr(0, 64));
}

TEST_F(QvFileTest, MemberCallsNeedAnOpenFileAndOpenNeedsAClosedOne)
{
    // On a file that was never opened every I/O call fails its precondition, while close succeeds
    // and does nothing.
    QvFile file;
    char buffer[4];
    int64 position = 0;
    EXPECT_EQ(file.isOpen().getCode(), QvStatus::eNo);
    EXPECT_EQ(file.read(buffer, 4).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(file.write("x", 1).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(file.writeString(u"x").getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(file.flush().getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(file.getPosition(position).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(file.seek(0, 0).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(file.setEndOfFile(0).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(file.close().getCode(), QvError::eNoError);
    EXPECT_EQ(file.open(u"", QvFile::kAccessRead, QvFile::kOpenAlways).getCode(), QvError::ePreconditionFailed);

    ASSERT_EQ(file.open(pathOf("a.txt"), QvFile::kAccessWrite, QvFile::kCreateNew).getCode(), QvError::eNoError);
    // open on a file that is already open is refused before anything is created, so b.txt never
    // appears.
    EXPECT_EQ(file.open(pathOf("b.txt"), QvFile::kAccessWrite, QvFile::kCreateNew).getCode(),
              QvError::ePreconditionFailed);
    EXPECT_FALSE(std::filesystem::exists(nativeOf("b.txt")));
}

TEST_F(QvFileTest, OpenMapsCreationValuesAndReportsWin32Failures)
{
    writeFile("old.txt", "old");
    // kCreateNew fails on an existing file, kOpenExisting fails on a missing one without creating
    // it, kOpenAlways keeps the content, and kCreateAlways empties the file; a null contentAfter
    // means the file must not exist.
    struct Case {
        uint32 creation;
        const char* name;
        int32 code;
        const char* contentAfter;
    } cases[] = {
        {QvFile::kCreateNew, "old.txt", QvError::eExists, "old"},
        {QvFile::kOpenExisting, "missing.txt", QvError::eNotFound, nullptr},
        {QvFile::kOpenAlways, "old.txt", QvError::eNoError, "old"},
        {QvFile::kCreateAlways, "old.txt", QvError::eNoError, ""},
        {99, "new.txt", QvError::eNoError, ""},  // any other value opens or creates
    };
    for (const auto& c : cases) {
        QvFile file;
        const QvResult result = file.open(pathOf(c.name), QvFile::kAccessWrite, c.creation);
        EXPECT_EQ(result.getCode(), c.code) << c.name << " " << c.creation;
        if (c.contentAfter != nullptr) {
            EXPECT_EQ(readFile(c.name), c.contentAfter) << c.name << " " << c.creation;
        } else {
            EXPECT_FALSE(std::filesystem::exists(nativeOf(c.name)));
        }
    }
    QvFile file;
    const QvResult missing = file.open(pathOf("missing.txt"), QvFile::kAccessRead, QvFile::kOpenExisting);
    // The message carries the CreateFile() call and its Win32-style error number.
    EXPECT_NE(qvtest::message(missing).find("Method \"CreateFile()\" returned Win32 error [2]."), std::string::npos)
        << qvtest::message(missing);
}

TEST_F(QvFileTest, OpensFoldersOnlyWithTheDirectoryFlagAndCreatesReadOnlyFiles)
{
    std::filesystem::create_directory(nativeOf("folder"));
    QvFile folder;
    // A folder opened as a file gives eNoAccess; with access 0 and kAttributeDirectory it opens.
    EXPECT_EQ(folder.open(pathOf("folder"), QvFile::kAccessRead, QvFile::kOpenExisting).getCode(), QvError::eNoAccess);
    EXPECT_EQ(folder.open(pathOf("folder"), 0, QvFile::kOpenExisting, QvFile::kAttributeDirectory).getCode(),
              QvError::eNoError);

    QvFile locked;
    // Created with kAttributeReadOnly, the file reports only that attribute even while it is open
    // for writing.
    ASSERT_EQ(locked.open(pathOf("locked.txt"), QvFile::kAccessWrite, QvFile::kCreateNew, QvFile::kAttributeReadOnly)
                  .getCode(),
              QvError::eNoError);
    uint32 attributes = 0;
    ASSERT_EQ(QvFile::getAttributes(pathOf("locked.txt"), attributes).getCode(), QvError::eNoError);
    EXPECT_EQ(attributes, QvFile::kAttributeReadOnly);
}

TEST_F(QvFileTest, NoFollowRefusesALinkAsTheLastPartOnly)
{
    writeFile("target.txt", "old");
    std::filesystem::create_symlink(nativeOf("target.txt"), nativeOf("link.txt"));
    std::filesystem::create_symlink(nativeOf("absent.txt"), nativeOf("dangling.txt"));
    std::filesystem::create_directory(nativeOf("folder"));
    std::filesystem::create_directory_symlink(nativeOf("folder"), nativeOf("folderLink"));

    // kFlagNoFollow refuses a link as the last part, even a dangling one. The target keeps its
    // content, and kCreateAlways does not create absent.txt through the dangling link.
    for (const char* name : {"link.txt", "dangling.txt"}) {
        SCOPED_TRACE(name);
        QvFile file;
        const QvResult refused = file.open(pathOf(name), QvFile::kAccessWrite, QvFile::kCreateAlways,
                                           QvFile::kFlagTextMode | QvFile::kFlagNoFollow);
        EXPECT_TRUE(refused.failed());
        EXPECT_NE(qvtest::message(refused).find("Method \"CreateFile()\" returned Win32 error [1921]."),
                  std::string::npos)
            << qvtest::message(refused);
    }
    EXPECT_EQ(readFile("target.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(nativeOf("absent.txt")));

    // A link among the folders of the path is followed; so is the last part without the flag.
    QvFile inLinkedFolder;
    EXPECT_EQ(inLinkedFolder.open(pathOf("folderLink/new.txt"), QvFile::kAccessWrite, QvFile::kCreateAlways,
                                  QvFile::kFlagNoFollow)
                  .getCode(),
              QvError::eNoError);
    EXPECT_TRUE(std::filesystem::exists(nativeOf("folder/new.txt")));
    // Without the flag the link is followed, and kCreateAlways empties the target.
    QvFile followed;
    EXPECT_EQ(followed.open(pathOf("link.txt"), QvFile::kAccessWrite, QvFile::kCreateAlways).getCode(),
              QvError::eNoError);
    EXPECT_EQ(readFile("target.txt"), "");
}

TEST_F(QvFileTest, GetAttributesNoFollowDescribesALinkItself)
{
    writeFile("target.txt", "data");
    std::filesystem::create_directory(nativeOf("folder"));
    std::filesystem::create_symlink(nativeOf("target.txt"), nativeOf("linkToFile"));
    std::filesystem::create_directory_symlink(nativeOf("folder"), nativeOf("linkToFolder"));
    // getAttributes follows links, while getAttributesNoFollow reports only kAttributeReparsePoint
    // for a link, whatever it points to.
    struct Case {
        const char* name;
        uint32 followed;
        uint32 notFollowed;
    } cases[] = {
        {"target.txt", QvFile::kAttributeNormal, QvFile::kAttributeNormal},
        {"folder", QvFile::kAttributeDirectory, QvFile::kAttributeDirectory},
        {"linkToFile", QvFile::kAttributeNormal, QvFile::kAttributeReparsePoint},
        {"linkToFolder", QvFile::kAttributeDirectory, QvFile::kAttributeReparsePoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32 attributes = 0;
        ASSERT_EQ(QvFile::getAttributes(pathOf(c.name), attributes).getCode(), QvError::eNoError);
        EXPECT_EQ(attributes, c.followed);
        ASSERT_EQ(QvFile::getAttributesNoFollow(pathOf(c.name), attributes).getCode(), QvError::eNoError);
        EXPECT_EQ(attributes, c.notFollowed);
    }
    uint32 attributes = 0;
    EXPECT_EQ(QvFile::getAttributesNoFollow(pathOf("missing"), attributes).getCode(), QvError::eNotFound);
}

TEST_F(QvFileTest, OwnerQueryAnswersYesForTheUsersOwnEntryItself)
{
    writeFile("mine.txt", "");
    std::filesystem::create_directory_symlink("/", nativeOf("linkToRoot"));
    // The query looks at the link itself, so a link this user made to "/" counts as the user's.
    EXPECT_EQ(QvFile::isOwnedByCurrentUserNoFollow(pathOf("mine.txt")).getCode(), QvStatus::eYes);
    EXPECT_EQ(QvFile::isOwnedByCurrentUserNoFollow(pathOf("linkToRoot")).getCode(), QvStatus::eYes);
    // Root gives a file away; anyone else finds an entry of another user in "/".
    QvString theirs = u"/";
    if (::geteuid() == 0) {
        writeFile("theirs.txt", "");
        // The uid and gid only need to differ from root's for the entry to belong to someone else.
        ASSERT_EQ(::lchown(nativeOf("theirs.txt").c_str(), 65534, 65534), 0);
        theirs = pathOf("theirs.txt");
    }
    EXPECT_EQ(QvFile::isOwnedByCurrentUserNoFollow(theirs).getCode(), QvStatus::eNo);
    EXPECT_EQ(QvFile::isOwnedByCurrentUserNoFollow(pathOf("missing")).getCode(), QvError::eNotFound);
}

TEST_F(QvFileTest, RegularFileOnlyRefusesAFifo)
{
    // kFlagRegularFileOnly refuses a FIFO with eNoAccess and leaves the object closed.
    ASSERT_EQ(::mkfifo(nativeOf("fifo").c_str(), 0600), 0);
    QvFile fifo;
    EXPECT_EQ(fifo.open(pathOf("fifo"), QvFile::kAccessRead, QvFile::kOpenExisting, QvFile::kFlagRegularFileOnly)
                  .getCode(),
              QvError::eNoAccess);
    EXPECT_EQ(fifo.isOpen().getCode(), QvStatus::eNo);
}

TEST_F(QvFileTest, ReplaceRenamesOverAnExistingFile)
{
    writeFile("new.txt", "new");
    writeFile("old.txt", "old");
    // replace renames the source over an existing destination, and the source is gone afterwards;
    // calling it again fails with eNotFound because the source is missing.
    EXPECT_EQ(QvFile::replace(pathOf("new.txt"), pathOf("old.txt")).getCode(), QvError::eNoError);
    EXPECT_EQ(readFile("old.txt"), "new");
    EXPECT_EQ(QvFile::exists(pathOf("new.txt")).getCode(), QvStatus::eNo);
    EXPECT_EQ(QvFile::replace(pathOf("new.txt"), pathOf("old.txt")).getCode(), QvError::eNotFound);
    EXPECT_EQ(QvFile::replace(u"", pathOf("old.txt")).getCode(), QvError::ePreconditionFailed);
}

TEST_F(QvFileTest, StaticHelpersAnswerAboutNamedFiles)
{
    writeFile("data.txt", "12345");
    writeFile(".hidden", "");
    std::filesystem::create_directory(nativeOf("folder"));

    // exists accepts folders, matches names exactly including case, treats "?" as a literal
    // character, and answers eNo for a path under a missing folder.
    EXPECT_EQ(QvFile::exists(pathOf("data.txt")).getCode(), QvStatus::eYes);
    EXPECT_EQ(QvFile::exists(pathOf("folder")).getCode(), QvStatus::eYes);
    EXPECT_EQ(QvFile::exists(pathOf("DATA.TXT")).getCode(), QvStatus::eNo) << "names are exact on Linux";
    EXPECT_EQ(QvFile::exists(pathOf("data.tx?")).getCode(), QvStatus::eNo) << "no wildcards in a name";
    EXPECT_EQ(QvFile::exists(pathOf("missing/data.txt")).getCode(), QvStatus::eNo);
    EXPECT_EQ(QvFile::exists(u"").getCode(), QvError::ePreconditionFailed);

    int64 size = -1;
    ASSERT_EQ(QvFile::getSize(pathOf("data.txt"), size).getCode(), QvError::eNoError);
    EXPECT_EQ(size, 5);
    ::chmod(nativeOf("data.txt").c_str(), 0);
    ASSERT_EQ(QvFile::getSize(pathOf("data.txt"), size).getCode(), QvError::eNoError) << "no data access needed";
    EXPECT_EQ(QvFile::getSize(pathOf("missing.txt"), size).getCode(), QvError::eNotFound);

    // Read-only comes from missing write permission, hidden from a leading dot, and directory from
    // the entry's type.
    struct Case {
        const char* name;
        uint32 attributes;
    } cases[] = {
        {"data.txt", QvFile::kAttributeReadOnly},
        {".hidden", QvFile::kAttributeHidden},
        {"folder", QvFile::kAttributeDirectory},
    };
    for (const auto& c : cases) {
        uint32 attributes = 0;
        ASSERT_EQ(QvFile::getAttributes(pathOf(c.name), attributes).getCode(), QvError::eNoError) << c.name;
        EXPECT_EQ(attributes, c.attributes) << c.name;
    }
    ::chmod(nativeOf("data.txt").c_str(), 0644);
    uint32 attributes = 0;
    ASSERT_EQ(QvFile::getAttributes(pathOf("data.txt"), attributes).getCode(), QvError::eNoError);
    EXPECT_EQ(attributes, QvFile::kAttributeNormal);
    EXPECT_EQ(QvFile::getAttributes(pathOf("missing.txt"), attributes).getCode(), QvError::eNotFound);
}

TEST_F(QvFileTest, GetTimesAnswersFileTimes)
{
    writeFile("data.txt", "x");
    // Times are counted in 100 ns ticks since 1601: 1000000000 s plus 11644473600 s, times 10^7,
    // gives 126444736000000000, and the half second in the write time adds 5000000 ticks.
    // utimensat sets only the access and write times, and the test expects the creation time to be
    // later than the write time set here.
    const struct timespec times[2] = {{1000000000, 0}, {1483239600, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, nativeOf("data.txt").c_str(), times, 0), 0);
    uint64 creation = 0;
    uint64 lastAccess = 0;
    uint64 lastWrite = 0;
    ASSERT_EQ(QvFile::getTimes(pathOf("data.txt"), &creation, &lastAccess, &lastWrite).getCode(), QvError::eNoError);
    EXPECT_EQ(lastAccess, 126444736000000000ull);
    EXPECT_EQ(lastWrite, 131277132005000000ull);
    EXPECT_GT(creation, lastWrite);
    // Any of the time outputs may be null; a missing file gives eNotFound and names
    // FindFirstFileExW().
    ASSERT_EQ(QvFile::getTimes(pathOf("data.txt"), nullptr, nullptr, &lastWrite).getCode(), QvError::eNoError);
    const QvResult missing = QvFile::getTimes(pathOf("missing.txt"), nullptr, nullptr, &lastWrite);
    EXPECT_EQ(missing.getCode(), QvError::eNotFound);
    EXPECT_NE(qvtest::message(missing).find("FindFirstFileExW()"), std::string::npos);
}

TEST_F(QvFileTest, MovesWithoutReplacingAndRemoves)
{
    writeFile("a.txt", "a");
    writeFile("b.txt", "b");
    // move never overwrites: it reports eExists and b.txt keeps its content. A missing source
    // gives eNotFound, and an empty path on either side is a precondition failure.
    EXPECT_EQ(QvFile::move(pathOf("a.txt"), pathOf("b.txt")).getCode(), QvError::eExists);
    EXPECT_EQ(readFile("b.txt"), "b");
    ASSERT_EQ(QvFile::move(pathOf("a.txt"), pathOf("c.txt")).getCode(), QvError::eNoError);
    EXPECT_EQ(readFile("c.txt"), "a");
    EXPECT_EQ(QvFile::move(pathOf("a.txt"), pathOf("d.txt")).getCode(), QvError::eNotFound);
    EXPECT_EQ(QvFile::move(u"", pathOf("d.txt")).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(QvFile::move(pathOf("c.txt"), u"").getCode(), QvError::ePreconditionFailed);

    ASSERT_EQ(QvFile::remove(pathOf("c.txt")).getCode(), QvError::eNoError);
    EXPECT_FALSE(std::filesystem::exists(nativeOf("c.txt")));
    // A second remove gives eNotFound, and the message names DeleteFile().
    const QvResult again = QvFile::remove(pathOf("c.txt"));
    EXPECT_EQ(again.getCode(), QvError::eNotFound);
    EXPECT_NE(qvtest::message(again).find("\"DeleteFile()\""), std::string::npos);
    EXPECT_EQ(QvFile::remove(u"").getCode(), QvError::ePreconditionFailed);
}

TEST_F(QvFileTest, TempAndUniqueNamesAreCreatedAndNeverHandedOutTwice)
{
    std::set<std::string> names;
    // Each round, both helpers must hand out a name not seen before, as a regular file created in
    // the given folder whether or not the folder ends in '/'. Temp names have the form folder +
    // "/qvf" + generated part + ".TMP".
    for (int i = 0; i < 20; ++i) {
        QvString temp;
        ASSERT_EQ(QvFile::getTempFileName(qvtest::qvString(_folder.path().string()), u"qvf", temp).getCode(), QvError::eNoError);
        QvString unique;
        ASSERT_EQ(QvFile::getUniqueName(qvtest::qvString(_folder.path().string() + "/"), u"u", unique).getCode(),
                  QvError::eNoError);
        for (const QvString& name : {temp, unique}) {
            EXPECT_TRUE(names.insert(utf8(name)).second) << utf8(name);
            EXPECT_TRUE(std::filesystem::is_regular_file(utf8(name))) << "the file reserves the name";
            EXPECT_EQ(std::filesystem::path(utf8(name)).parent_path(), _folder.path());
        }
        EXPECT_TRUE(hasTemporaryNameForm(utf8(temp), _folder.path().string() + "/qvf", ".TMP")) << utf8(temp);
    }
    // An empty folder or a prefix with "../" is a bad parameter, and a missing folder is
    // eNotFound; none of these change name.
    QvString name(u"unchanged");
    EXPECT_EQ(QvFile::getTempFileName(u"", u"x", name).getCode(), QvError::eBadParameter);
    EXPECT_EQ(QvFile::getTempFileName(pathOf("missing"), u"x", name).getCode(), QvError::eNotFound);
    EXPECT_EQ(QvFile::getUniqueName(qvtest::qvString(_folder.path().string()), u"../", name).getCode(), QvError::eBadParameter);
    EXPECT_EQ(utf8(name), "unchanged");
}

class QvFileRotatingNameTest : public QvFileTest {
protected:
    // %02u turns index 0 into "app_00.dmp"; the tests below use the indexes 0 to 2.
    QvString pattern() const { return qvtest::qvString(_folder.path().string() + "/app_%02u.dmp"); }
    bool present(int index) const
    {
        // 16 bytes hold "app_NN.dmp" and its terminator for two-digit indexes.
        char name[16];
        std::snprintf(name, sizeof name, "app_%02d.dmp", index);
        return std::filesystem::exists(nativeOf(name));
    }
    void create(std::initializer_list<int> indexes) const
    {
        for (int index : indexes) {
            char name[16];
            std::snprintf(name, sizeof name, "app_%02d.dmp", index);
            writeFile(name, "dump");
        }
    }
};

// With 0 and 1 present, 2 is the first free index. With deletion allowed, the next index after it,
// wrapping around to 0, is also removed. Once 2 exists, index 0 is chosen and 1 is removed.
TEST_F(QvFileRotatingNameTest, ChoosesTheFirstFreeNameAndKeepsAGapAhead)
{
    create({0, 1});
    QvString name;
    ASSERT_EQ(QvFile::getRotatingFileName(pattern(), 2, false, name).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(name), nativeOf("app_02.dmp"));
    EXPECT_TRUE(present(0));

    ASSERT_EQ(QvFile::getRotatingFileName(pattern(), 2, true, name).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(name), nativeOf("app_02.dmp"));
    EXPECT_FALSE(present(0)) << "the file after the newest one goes";
    EXPECT_TRUE(present(1));

    create({2});  // the caller wrote 2
    ASSERT_EQ(QvFile::getRotatingFileName(pattern(), 2, true, name).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(name), nativeOf("app_00.dmp"));
    EXPECT_FALSE(present(1));
    EXPECT_TRUE(present(2));
}

// With 0, 1 and 2 all present and no deletion, the result is eTooMany and name is untouched; with
// deletion, 0 and 1 are removed and 0 is returned. A count of -1 also gives eTooMany, unless
// deletion is allowed, which gives app_00.dmp.
TEST_F(QvFileRotatingNameTest, AFullSetIsTooManyUnlessTheOldestMayGo)
{
    create({0, 1, 2});
    QvString name(u"unchanged");
    EXPECT_EQ(QvFile::getRotatingFileName(pattern(), 2, false, name).getCode(), QvError::eTooMany);
    EXPECT_EQ(utf8(name), "unchanged");

    ASSERT_EQ(QvFile::getRotatingFileName(pattern(), 2, true, name).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(name), nativeOf("app_00.dmp"));
    EXPECT_FALSE(present(0));
    EXPECT_FALSE(present(1));
    EXPECT_TRUE(present(2));

    EXPECT_EQ(QvFile::getRotatingFileName(pattern(), -1, false, name).getCode(), QvError::eTooMany);
    ASSERT_EQ(QvFile::getRotatingFileName(pattern(), -1, true, name).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(name), nativeOf("app_00.dmp"));
}

TEST_F(QvFileRotatingNameTest, RefusesPatternsWithoutExactlyOneIntegerConversion)
{
    QvString name(u"unchanged");
    // Refused: no conversion, a non-integer %s, two conversions, a * width, an I64 size prefix, a
    // lone trailing %, and %n.
    for (const QvChar* bad : {u"/tmp/app.dmp", u"/tmp/app_%s.dmp", u"/tmp/%d_%d.dmp", u"/tmp/app_%*d.dmp",
                              u"/tmp/app_%I64d.dmp", u"/tmp/app_%", u"/tmp/100%_%n"}) {
        EXPECT_EQ(QvFile::getRotatingFileName(bad, 2, true, name).getCode(), QvError::eBadParameter) << utf8(bad);
    }
    EXPECT_EQ(utf8(name), "unchanged");

    // "%%" is a literal percent sign, and %-3x pads index 0 on the left side of three places,
    // giving "0  ".
    ASSERT_EQ(QvFile::getRotatingFileName(qvtest::qvString(_folder.path().string() + "/100%%_%-3x.log"), 2, false, name)
                  .getCode(),
              QvError::eNoError);
    EXPECT_EQ(utf8(name), nativeOf("100%_0  .log"));
}

TEST_F(QvFileTest, DestructorClosesTheFile)
{
    // The destructor closes the file, so the written text is on disk afterwards and no error is
    // logged.
    QvTestLog log;
    {
        QvFile file;
        ASSERT_EQ(file.open(pathOf("a.txt"), QvFile::kAccessWrite, QvFile::kCreateNew).getCode(), QvError::eNoError);
        ASSERT_EQ(file.writeString(u"kept").getCode(), QvError::eNoError);
    }
    EXPECT_EQ(readFile("a.txt"), "kept");
    EXPECT_TRUE(log.records().empty());
}

} // namespace
