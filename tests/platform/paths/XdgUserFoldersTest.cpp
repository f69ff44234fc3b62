/*
 * Tests the home, data, cache and named user folders against a home folder inside a temporary
 * folder. The fixture points HOME there and unsets the three XDG base variables for each test, so
 * results depend only on what the test sets or writes. writeUserDirs places user-dirs.dirs under
 * the home folder's .config, where it is read while XDG_CONFIG_HOME is unset.
 */
#include "platform/paths/XdgUserFolders.h"

#include "platform/paths/UserHomeFolder.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform::paths {
namespace {

class XdgUserFoldersTest : public ::testing::Test {
protected:
    void writeUserDirs(const std::string& content)
    {
        std::filesystem::create_directories(_home / ".config");
        std::ofstream(_home / ".config" / "user-dirs.dirs") << content;
    }

    qvtest::TemporaryFolder _folder;
    // Member order matters: _home is built from _folder, and the HOME variable from _home, so each
    // must be declared after what it uses.
    std::filesystem::path _home = _folder.path() / "home";
    qvtest::ScopedEnvironmentVariable _homeVariable{"HOME", _home.string()};
    qvtest::ScopedEnvironmentVariable _config{"XDG_CONFIG_HOME", std::nullopt};
    qvtest::ScopedEnvironmentVariable _data{"XDG_DATA_HOME", std::nullopt};
    qvtest::ScopedEnvironmentVariable _cache{"XDG_CACHE_HOME", std::nullopt};
};

TEST_F(XdgUserFoldersTest, BaseFoldersFollowTheEnvironmentElseTheHomeFolder)
{
    EXPECT_EQ(userHomeFolder(), _home);
    EXPECT_EQ(userDataFolder(), _home / ".local/share");
    EXPECT_EQ(userCacheFolder(), _home / ".cache");
    {
        qvtest::ScopedEnvironmentVariable data("XDG_DATA_HOME", "/elsewhere/data");
        qvtest::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", "/elsewhere/cache");
        EXPECT_EQ(userDataFolder(), "/elsewhere/data");
        EXPECT_EQ(userCacheFolder(), "/elsewhere/cache");
    }
    {
        // Relative values are not XDG folders.
        qvtest::ScopedEnvironmentVariable data("XDG_DATA_HOME", "relative/data");
        qvtest::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", "");
        EXPECT_EQ(userDataFolder(), _home / ".local/share");
        EXPECT_EQ(userCacheFolder(), _home / ".cache");
    }
    {
        // A relative HOME gives way to the password entry's home folder.
        qvtest::ScopedEnvironmentVariable home("HOME", "relative-home");
        // Only emptiness or absoluteness is checked, because the password entry's home folder
        // differs from machine to machine.
        EXPECT_TRUE(userHomeFolder().empty() || userHomeFolder().is_absolute());
    }
}

TEST_F(XdgUserFoldersTest, NamedFoldersComeFromUserDirsElseTheirDefault)
{
    EXPECT_EQ(userNamedFolder("XDG_DOCUMENTS_DIR", "Documents"), _home / "Documents");

    // The file has leading and trailing blanks, escaped quotes, a longer key that shares a prefix,
    // an unquoted value, $HOMEWARD (which must not count as $HOME), a value that is just $HOME/,
    // and a repeated key whose last line wins.
    writeUserDirs("# written by xdg-user-dirs-update\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                  "  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"  \n"
                  "XDG_DOCUMENTS_DIR_OTHER=\"/not/this\"\n"
                  "XDG_MUSIC_DIR=\"/srv/music\"\n"
                  "XDG_PICTURES_DIR=relative/unquoted\n"
                  "XDG_VIDEOS_DIR=\"$HOMEWARD/videos\"\n"
                  "XDG_PUBLICSHARE_DIR=\"$HOME/\"\n"
                  "XDG_TEMPLATES_DIR=\"/first\"\n"
                  "XDG_TEMPLATES_DIR=\"/second\"\n");
    struct Case {
        const char* key;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR", _home / "Schreibtisch"},
        {"XDG_DOCUMENTS_DIR", _home / "My \"Docs\""},
        {"XDG_MUSIC_DIR", "/srv/music"},
        {"XDG_PICTURES_DIR", _home / "Default"},  // a line of another form is ignored
        {"XDG_VIDEOS_DIR", _home / "Default"},
        {"XDG_PUBLICSHARE_DIR", _home},
        {"XDG_TEMPLATES_DIR", "/second"},
        {"XDG_DOWNLOAD_DIR", _home / "Default"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.key);
        EXPECT_EQ(userNamedFolder(test.key, "Default"), test.expected);
    }
}

TEST_F(XdgUserFoldersTest, UserDirsIsReadFromTheConfigurationFolder)
{
    // No user-dirs.dirs exists under the home folder here, so the answer can only come from the
    // folder named by XDG_CONFIG_HOME.
    const std::filesystem::path config = _folder.path() / "config";
    std::filesystem::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/moved/desk\"\n";
    qvtest::ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", config.string());
    EXPECT_EQ(userNamedFolder("XDG_DESKTOP_DIR", "Desktop"), "/moved/desk");
}

}  // namespace
}  // namespace platform::paths
