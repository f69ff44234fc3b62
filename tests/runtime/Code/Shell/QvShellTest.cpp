/*
 * Checks how QvShell resolves numeric folder ids. Some answers come from folders named by
 * environment variables under a temporary home. When an id has no such folder, the buffer is below
 * kMaxPath, or the shell version lacks the id, the answer comes from rows written into a temporary
 * registry root instead. The fixture points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME into one fresh
 * temporary folder and creates only the config folder. Its two helpers write a registry value and
 * call findFolderPath on a pre-filled buffer. Separate fixture-less tests check isFolderSupported
 * against a version table and the version bits that createGuid sets.
 */
#include "runtime/Code/Shell/QvShell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"

namespace {

namespace registry = platform::registry;
using qvtest::utf8;

constexpr int32 kAppData = 26;
constexpr int32 kLocalAppData = 28;
constexpr const char16_t* kShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Shell folders under a home of the test's own, with Explorer's registry list
// in a fresh registry.
class QvShellTest : public testing::Test
{
protected:
    // Member order matters: _folder is declared first so its path exists when the environment
    // variables are built from it, and it is destroyed last, after they restore their earlier
    // values.
    QvShellTest()
        : _home("HOME", (_folder.path() / "home").string()),
          _config("XDG_CONFIG_HOME", (_folder.path() / "config").string()),
          _data("XDG_DATA_HOME", (_folder.path() / "data").string())
    {
        // Only config is created, so the data folder stays missing until the create-flag test asks
        // for it.
        std::filesystem::create_directories(_folder.path() / "config");
    }

    // Stores the UTF-16 code units without a trailing zero, so "/ab" is written as 6 bytes and
    // "/abc" as 8. An ASSERT failing here returns only from this helper, not from the calling
    // test.
    void setRegistryFolder(registry::PredefinedKey root, const char16_t* key, const char16_t* name,
                           const std::u16string& value, uint32_t type = registry::kRegSz)
    {
        registry::RegistryKey opened;
        ASSERT_EQ(registry::RegistryKey(root).createKey(key, registry::kKeyAllAccess, opened), 0u);
        ASSERT_EQ(opened.setValue(name, type, reinterpret_cast<const uint8_t*>(value.data()),
                                  static_cast<uint32_t>(value.size() * sizeof(char16_t))),
                  0u);
    }

    std::string lookUp(const QvShell& shell, int32 csidl, bool& found, uint32 size = QvShell::kMaxPath)
    {
        // Filling with '#' makes any missing terminator visible as trailing '#' characters instead
        // of leftover zeros.
        std::u16string buffer(size, u'#');
        found = shell.findFolderPath(csidl, buffer.data(), size);
        // Failure yields an empty string, so callers must check found rather than the returned
        // text.
        return found ? utf8(buffer.c_str()) : std::string();
    }

    qvtest::TemporaryFolder _folder;
    qvtest::TemporaryRegistryRoot _registry;
    qvtest::ScopedEnvironmentVariable _home;
    qvtest::ScopedEnvironmentVariable _config;
    qvtest::ScopedEnvironmentVariable _data;
};

// The registry row holds a different path, and the result must still be the config folder, so the
// shell answer wins over the registry row.
TEST_F(QvShellTest, AppDataComesFromTheShellWithoutReadingTheRegistry)
{
    setRegistryFolder(registry::PredefinedKey::CurrentUser, kShellFolders, u"AppData", u"/from/registry");
    QvChar buffer[QvShell::kMaxPath];
    ASSERT_TRUE(QvShell::getFolderPath(kAppData, buffer, QvShell::kMaxPath));
    EXPECT_EQ(utf8(buffer), (_folder.path() / "config").string());
}

// One unit below kMaxPath rules out the shell answer, so the registry row is returned even though
// the config folder exists.
TEST_F(QvShellTest, SmallBufferSkipsTheShellAndAsksOnlyTheRegistry)
{
    setRegistryFolder(registry::PredefinedKey::CurrentUser, kShellFolders, u"AppData", u"/from/registry");
    bool found = false;
    EXPECT_EQ(lookUp(QvShell(), kAppData, found, QvShell::kMaxPath - 1), "/from/registry");
    EXPECT_TRUE(found);
}

// The first lookup without the flag must leave the data folder missing. The second must create it
// and return its path.
TEST_F(QvShellTest, CreateFlagMakesAMissingFolderPrivateToTheUser)
{
    const std::filesystem::path data = _folder.path() / "data";
    bool found = true;
    lookUp(QvShell(), kLocalAppData, found);
    EXPECT_FALSE(found) << "a missing folder is not made without the flag (and the registry has none)";
    EXPECT_EQ(lookUp(QvShell(), kLocalAppData | QvShell::kFlagCreate, found), data.string());
    EXPECT_TRUE(found);
    struct stat status {};
    ASSERT_EQ(::stat(data.c_str(), &status), 0);
    // Only the owner may read, write or enter the new folder (0700).
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Id 38 reads ProgramFilesDir from a different machine key than the Shell Folders rows, and id 58
// reads a machine row. Setting 0x8000 on id 6 must still give the same current-user row.
TEST_F(QvShellTest, IdsWithoutLinuxFolderUseTheRegistryListIncludingMachineRows)
{
    setRegistryFolder(registry::PredefinedKey::CurrentUser, kShellFolders, u"Favorites", u"/user/favorites");
    setRegistryFolder(registry::PredefinedKey::LocalMachine, u"Software\\Microsoft\\Windows\\CurrentVersion",
                      u"ProgramFilesDir", u"/machine/programs");
    setRegistryFolder(registry::PredefinedKey::LocalMachine, kShellFolders, u"OEM Links", u"/machine/oem");
    const struct
    {
        int32 csidl;
        const char* expected;
    } cases[] = {{6, "/user/favorites"}, {38, "/machine/programs"}, {58, "/machine/oem"}, {6 | 0x8000, "/user/favorites"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.csidl);
        bool found = false;
        EXPECT_EQ(lookUp(QvShell(), row.csidl, found), row.expected);
        EXPECT_TRUE(found);
    }
}

// With neither a folder nor a registry row, the lookup fails and the last log record is at level
// 3.
TEST_F(QvShellTest, UnknownIdAnswersFalseAndLogsTheFallbackFailure)
{
    qvtest::LogCapture log;
    bool found = true;
    lookUp(QvShell(), 3, found);  // CSIDL_CONTROLS: no Linux folder, no registry row
    EXPECT_FALSE(found);
    ASSERT_FALSE(log.records().empty());
    EXPECT_EQ(log.records().back().level, 3);
}

// Id 8 reads the "Recent" row into a 4-unit buffer. "/long/path" is too long, "/ab" plus its
// terminator fits exactly, and a binary-typed row is refused. A zero size is a bad parameter, and
// an id with no row is eNotFound.
TEST_F(QvShellTest, RegistryFallbackRefusesWhatIsNoTerminatedText)
{
    QvChar small[4];
    setRegistryFolder(registry::PredefinedKey::CurrentUser, kShellFolders, u"Recent", u"/long/path");
    EXPECT_TRUE(QvShell::getFolderPathFromRegistry(8, small, 4).failed());
    // Exactly the buffer's size without a terminator: no room for one.
    setRegistryFolder(registry::PredefinedKey::CurrentUser, kShellFolders, u"Recent", u"/abc");
    EXPECT_TRUE(QvShell::getFolderPathFromRegistry(8, small, 4).failed());
    setRegistryFolder(registry::PredefinedKey::CurrentUser, kShellFolders, u"Recent", u"/ab");
    ASSERT_EQ(QvShell::getFolderPathFromRegistry(8, small, 4).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(small), "/ab");
    setRegistryFolder(registry::PredefinedKey::CurrentUser, kShellFolders, u"Recent", u"ab", registry::kRegBinary);
    EXPECT_TRUE(QvShell::getFolderPathFromRegistry(8, small, 4).failed());
    EXPECT_EQ(QvShell::getFolderPathFromRegistry(8, small, 0).getCode(), QvError::eBadParameter);
    EXPECT_EQ(QvShell::getFolderPathFromRegistry(3, small, 4).getCode(), QvError::eNotFound);
}

// Each row lists the ids that version must reject. Every newer version drops some: 4.71 supports
// 26, 4.72 adds 32, 5.0 adds 28 and the 35–48 group, and 6.0 supports all. Id 60 is never listed,
// so it is supported by every nonzero version.
TEST(QvShellVersionTest, SupportFollowsTheShellVersion)
{
    const struct
    {
        uint32 version;
        std::set<int32> unsupported;
    } cases[] = {
        {0, {2, 5, 26, 28, 32, 40, 59}},
        {QvShell::kVersion4_0, {5, 14, 53, 54, 55, 59, 28, 35, 36, 37, 38, 39, 40, 43, 47, 48, 32, 26}},
        {QvShell::kVersion4_71, {5, 14, 53, 54, 55, 59, 28, 35, 36, 37, 38, 39, 40, 43, 47, 48, 32}},
        {QvShell::kVersion4_72, {5, 14, 53, 54, 55, 59, 28, 35, 36, 37, 38, 39, 40, 43, 47, 48}},
        {QvShell::kVersion5_0, {5, 14, 53, 54, 55, 59}},
        {QvShell::kVersion6_0, {}},
    };
    for (const auto& row : cases) {
        const QvShell shell(row.version);
        for (int32 id : {2, 5, 14, 26, 28, 32, 35, 36, 37, 38, 39, 40, 43, 47, 48, 53, 54, 55, 59, 60}) {
            SCOPED_TRACE(testing::Message() << std::hex << row.version << std::dec << " id " << id);
            // Version 0 rejects every id regardless of its listed set.
            const bool unsupported = row.version == 0 || row.unsupported.count(id) > 0;
            // 0x8000 is set on every probed id; an unsupported id must answer eNotFound, a
            // supported one eNoError.
            EXPECT_EQ(shell.isFolderSupported(id | 0x8000).getCode(),
                      unsupported ? QvError::eNotFound : QvError::eNoError);
        }
    }
}

// The table marks kAppData (26) unsupported for 4.0, so that shell falls back to the registry row.
// Under 4.71 it is supported and the config folder wins.
TEST_F(QvShellTest, OldShellWithoutTheIdFallsBackToTheRegistry)
{
    setRegistryFolder(registry::PredefinedKey::CurrentUser, kShellFolders, u"AppData", u"/from/registry");
    bool found = false;
    EXPECT_EQ(lookUp(QvShell(QvShell::kVersion4_0), kAppData, found), "/from/registry");
    EXPECT_EQ(lookUp(QvShell(QvShell::kVersion4_71), kAppData, found), (_folder.path() / "config").string());
}

// Each of the 64 GUIDs must carry version 4 in the top nibble of data3 and the 10 variant bits at
// the top of data4[0]. The set of their strings must hold 64 entries, so no two repeat.
TEST(QvShellGuidTest, CreateGuidGivesDistinctRandomVersion4Guids)
{
    std::set<std::u16string> seen;
    for (int i = 0; i < 64; ++i) {
        QvShell::Guid guid;
        ASSERT_EQ(QvShell::createGuid(guid).getCode(), QvError::eNoError);
        EXPECT_EQ(guid.data3 >> 12, 4);
        EXPECT_EQ(guid.data4[0] >> 6, 2);
        seen.insert(platform::guid::guidToString(guid));
    }
    EXPECT_EQ(seen.size(), 64u);
}

} // namespace
