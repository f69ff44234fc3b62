#include "platform/registry/RegistryKey.h"

#include "platform/registry/RegistryStore.h"
#include "platform/registry/WriteFaultPoint.h"
#include "tests/platform/registry/RegistryTestHelpers.h"
#include "tests/support/TemporaryRegistryRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform::registry;
using namespace qvtest::registry;

// The point at which a forked writer kills itself.
WriteFaultPoint gKillWriterAt = WriteFaultPoint::TemporaryKeyFileWritten;

void killWriterAtItsPoint(WriteFaultPoint point)
{
    if (point == gKillWriterAt) {
        ::raise(SIGKILL);
    }
}

// Runs the write in a forked child that is killed at the point; true when it died there.
bool killedWriterLeftItsWork(WriteFaultPoint point, const std::function<void()>& write)
{
    const pid_t child = ::fork();
    if (child == 0) {
        gKillWriterAt = point;
        setWriteFaultHookForTesting(&killWriterAtItsPoint);
        write();
        ::_exit(0);  // the point was never reached
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class RegistryWriterKillTest : public ::testing::Test {
protected:
    std::filesystem::path hive() const { return RegistryStore::hiveFolder(PredefinedKey::CurrentUser); }

    // Temporary key files anywhere in the hive.
    std::size_t temporaryFileCount() const
    {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(hive())) {
            count += entry.path().filename().string().starts_with(".tmp.");
        }
        return count;
    }

    std::size_t folderCount() const
    {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(hive())) {
            count += entry.is_directory();
        }
        return count;
    }

    // The folder of the first file in the hive whose name starts with prefix.
    std::filesystem::path folderHoldingFile(const std::string& prefix) const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(hive())) {
            if (entry.path().filename().string().starts_with(prefix)) {
                return entry.path().parent_path();
            }
        }
        return {};
    }

    qvtest::TemporaryRegistryRoot _root;
    RegistryKey _user{PredefinedKey::CurrentUser};
};

// Killed between writing the replacement key file and renaming it: the next
// writer of that key removes the file, and the committed values stay.
TEST_F(RegistryWriterKillTest, TemporaryFileOfAKilledWriterIsRemovedByTheNextWriter)
{
    RegistryKey key = makeKey(_user, u"Litter");
    ASSERT_EQ(writeValue(key, u"Kept", kRegBinary, {1}), 0u);
    ASSERT_TRUE(killedWriterLeftItsWork(WriteFaultPoint::TemporaryKeyFileWritten,
                                         [&] { writeValue(key, u"Lost", kRegBinary, {2}); }));
    ASSERT_EQ(temporaryFileCount(), 1u);
    const std::filesystem::path folder = folderHoldingFile(".tmp.");

    // Files of this live process: a fresh one may be a write in progress, an old one cannot.
    const std::string self = ".tmp." + std::to_string(::getpid());
    std::ofstream(folder / (self + ".900001")) << "in progress";
    std::ofstream(folder / (self + ".900002")) << "abandoned";
    const std::filesystem::path abandoned = folder / (self + ".900002");
    const timespec longAgo[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, abandoned.c_str(), longAgo, 0), 0);

    ASSERT_EQ(writeValue(key, u"Next", kRegBinary, {3}), 0u);
    EXPECT_EQ(temporaryFileCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder / (self + ".900001")));
    StoredValue value;
    EXPECT_EQ(readValue(key, u"Kept", value), 0u);
    EXPECT_EQ(value.data, Bytes{1});
    EXPECT_EQ(readValue(key, u"Lost", value), kErrorFileNotFound);
    std::filesystem::remove(folder / (self + ".900001"));
}

// Killed while a sub-key is made or deleted: a folder that the parent's table does
// not name is removed when the parent is next written; committed sub-keys stay.
TEST_F(RegistryWriterKillTest, OrphanFolderOfAKilledWriterIsRemovedWhenItsParentIsNextWritten)
{
    struct Case {
        const char* name;
        WriteFaultPoint point;
        std::function<void(const RegistryKey& parent)> write;
    };
    const Case cases[] = {
        {"creation", WriteFaultPoint::SubKeyFolderMade,
         [](const RegistryKey& parent) { makeKey(parent, u"New"); }},
        {"deletion", WriteFaultPoint::SubKeyUnlisted,
         [](const RegistryKey& parent) { parent.deleteKey(u"Doomed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryKey parent = makeKey(_user, u"Parent");
        RegistryKey kept = makeKey(parent, u"Kept");
        ASSERT_EQ(writeValue(kept, u"V", kRegBinary, {7}), 0u);
        makeKey(parent, u"Doomed");
        const std::size_t before = folderCount();

        ASSERT_TRUE(killedWriterLeftItsWork(c.point, [&] { c.write(parent); }));
        std::vector<std::u16string> listed = subKeyNames(parent);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.point == WriteFaultPoint::SubKeyFolderMade
                              ? (std::vector<std::u16string>{u"Doomed", u"Kept"})
                              : (std::vector<std::u16string>{u"Kept"}));
        const std::size_t withOrphan = folderCount();
        EXPECT_EQ(withOrphan, c.point == WriteFaultPoint::SubKeyFolderMade ? before + 1 : before);

        ASSERT_EQ(writeValue(parent, u"Touch", kRegBinary, {1}), 0u);
        const std::size_t expected = c.point == WriteFaultPoint::SubKeyFolderMade ? before : before - 1;
        EXPECT_EQ(folderCount(), expected);
        StoredValue value;
        EXPECT_EQ(readValue(kept, u"V", value), 0u);
        EXPECT_EQ(value.data, Bytes{7});

        parent.close();
        kept.close();
        ASSERT_EQ(_user.deleteTree(u"Parent"), 0u);
    }
}

// Several values changed in one call: all of them land, or (killed before the
// key file is replaced) none; a bad name changes nothing.
TEST_F(RegistryWriterKillTest, ValuesChangedTogetherLandTogetherOrNotAtAll)
{
    RegistryKey key = makeKey(_user, u"Together");
    ASSERT_EQ(writeValue(key, u"Method", kRegDword, {2, 0, 0, 0}), 0u);
    ASSERT_EQ(writeValue(key, u"Proxy", kRegBinary, {9}), 0u);
    const std::vector<RegistryKey::ValueChange> changes = {
        {u"Method", false, kRegDword, {1, 0, 0, 0}},
        {u"Proxy", true, 0, {}},
        {u"Missing", true, 0, {}},
        {u"Port", false, kRegDword, {0xBB, 1, 0, 0}},
    };
    ASSERT_TRUE(killedWriterLeftItsWork(WriteFaultPoint::TemporaryKeyFileWritten, [&] { key.changeValues(changes); }));
    EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"Method", u"Proxy"}));
    StoredValue value;
    EXPECT_EQ(readValue(key, u"Method", value), 0u);
    EXPECT_EQ(value.data, (Bytes{2, 0, 0, 0}));

    std::vector<RegistryKey::ValueChange> badName = changes;
    badName.push_back({std::u16string(16384, u'n'), false, kRegDword, {0, 0, 0, 0}});
    EXPECT_EQ(key.changeValues(badName), kErrorInvalidParameter);
    EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"Method", u"Proxy"}));

    ASSERT_EQ(key.changeValues(changes), 0u);
    EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"Method", u"Port"}));
    EXPECT_EQ(readValue(key, u"Method", value), 0u);
    EXPECT_EQ(value.data, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(readValue(key, u"Port", value), 0u);
    EXPECT_EQ(value.type, kRegDword);
    EXPECT_EQ(value.data, (Bytes{0xBB, 1, 0, 0}));
}

}  // namespace
