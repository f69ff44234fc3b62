// Which targets the shell opener takes, and how it starts xdg-open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "wizard/app/ui/ShellOpener.h"

namespace shell_opener_test {

// One call the opener made to its launch function: the program and its arguments.
struct Launch {
    std::u16string program;
    std::vector<std::u16string> arguments;
};

// Openable means an http or https address with a host, matched in any case, or an absolute folder
// that exists. Other schemes, relative paths, option-like and empty targets are refused, and so is
// a space or a newline inside an address.
TEST(ShellOpenerTest, OpensOnlyWebAddressesAndExistingFolders)
{
    qvtest::TemporaryFolder folder;
    const std::u16string existing = folder.path().u16string();
    const struct {
        std::u16string target;
        bool openable;
    } cases[] = {
        {u"https://example.test/help?a=1&b=2", true},
        {u"HTTP://example.test", true},
        {existing, true},
        {existing + u"/missing", false},
        {u"relative/folder", false},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"https://", false},
        {u"https:///path", false},
        {u"https://example.test/a b", false},
        {u"https://example.test/\nx", false},
        {u"--help", false},
        {u"", false},
    };
    for (const auto& [target, openable] : cases) {
        std::vector<Launch> launches;
        // A fresh recording opener per row, whose launch function always reports success.
        ui::ShellOpener opener([&](const std::u16string& program, const std::vector<std::u16string>& arguments) {
            launches.push_back({program, arguments});
            return true;
        });
        EXPECT_EQ(ui::ShellOpener::isOpenable(target), openable) << std::string(target.begin(), target.end());
        // open succeeds only for an openable target and only when findOpener finds a program on
        // this machine's PATH, so the expectation holds on either kind of machine.
        EXPECT_EQ(opener.open(target), openable && !ui::ShellOpener::findOpener().empty());
        if (!openable) {
            // A refused target never reaches the launch function.
            EXPECT_TRUE(launches.empty());
        }
    }
}

TEST(ShellOpenerTest, StartsTheFirstXdgOpenAlongPathWithTheTargetAsOneArgument)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path first = folder.path() / "first";
    const std::filesystem::path second = folder.path() / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    const std::filesystem::path record = folder.path() / "record.txt";
    // Both scripts write their own path and each argument, each followed by a bar, into
    // record.txt.
    for (const auto& bin : {first, second}) {
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" << record.string() << "'\n";
    }
    std::filesystem::permissions(second / "xdg-open", std::filesystem::perms::owner_all);
    // The first folder's one is not executable: passed over.
    qvtest::ScopedEnvironmentVariable path("PATH", (first.string() + ":relative:" + second.string()).c_str());

    // The relative PATH entry between the two folders is passed over too, since the answer is the
    // second folder's absolute path.
    EXPECT_EQ(ui::ShellOpener::findOpener(), (second / "xdg-open").u16string());
    // The target holds ;, $( ), & and backticks; seeing them recorded unchanged shows the target
    // reached xdg-open as one argument with no shell expanding it.
    const std::u16string target = u"https://example.test/a;$(id)&b=`id`";
    ASSERT_TRUE(ui::ShellOpener().open(target));
    std::string recorded;
    // Up to 500 tries 10 ms apart, about five seconds, since the script may write its record after
    // open returns.
    for (int attempt = 0; attempt < 500 && recorded.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // >> reads up to the first whitespace, and the expected record has none.
        std::ifstream(record) >> recorded;
    }
    EXPECT_EQ(recorded, (second / "xdg-open").string() + "|https://example.test/a;$(id)&b=`id`|");
}

TEST(ShellOpenerTest, TheOpenerGetsNoneOfOurStandardStreams)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path record = folder.path() / "streams.txt";
    // The script records where its descriptors 0, 1 and 2 point, writing a .part file first and
    // renaming it, so the poll never reads half a record.
    std::ofstream(folder.path() / "xdg-open")
        << "#!/bin/sh\nprintf '%s|%s|%s' \"$(readlink /proc/$$/fd/0)\" \"$(readlink /proc/$$/fd/1)\" "
           "\"$(readlink /proc/$$/fd/2)\" > '"
        << record.string() << ".part' && mv '" << record.string() << ".part' '" << record.string() << "'\n";
    std::filesystem::permissions(folder.path() / "xdg-open", std::filesystem::perms::owner_all);
    // /usr/bin and /bin stay on PATH because the script calls readlink and mv.
    qvtest::ScopedEnvironmentVariable path("PATH", (folder.path().string() + ":/usr/bin:/bin").c_str());

    ASSERT_TRUE(ui::ShellOpener().open(u"https://example.test/"));
    std::string recorded;
    // Up to 3000 tries 10 ms apart, about thirty seconds.
    for (int attempt = 0; attempt < 3000 && recorded.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(record) >> recorded;
    }
    EXPECT_EQ(recorded, "/dev/null|/dev/null|/dev/null");
}

}  // namespace shell_opener_test
