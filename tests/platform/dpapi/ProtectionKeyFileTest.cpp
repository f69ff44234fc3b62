/*
 * Tests ProtectionKeyFile, which loads a key of exactly kKeySize bytes from one path and, through
 * loadOrCreate, creates it first when absent. Creation makes the missing folders 0700 and the file
 * 0600 whatever the umask, leaves no temporary file, and settles on one key when processes race.
 * Loading refuses links, folders, files others can reach or another user owns, and keys of the
 * wrong size, and never replaces a damaged key.
 */
#include "platform/dpapi/ProtectionKeyFile.h"

#include "platform/dpapi/DpapiErrorCodes.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace platform::dpapi {
namespace protection_key_file_test {
namespace {

std::vector<std::uint8_t> copyOf(const SecureBytes& bytes)
{
    return {bytes.data(), bytes.data() + bytes.size()};
}

mode_t modeOf(const std::filesystem::path& path)
{
    // lstat reports on a symbolic link itself, and the mask keeps only permission and special
    // bits.
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

void writeFile(const std::filesystem::path& path, std::size_t size, mode_t mode)
{
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary) << std::string(size, 'k'); }
    // chmod sets the exact mode, independent of the umask in force when the file was written.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

class ScopedUmask {
public:
    // umask returns the previous mask, which the destructor puts back.
    explicit ScopedUmask(mode_t mask) : _previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(_previous); }

private:
    mode_t _previous;
};

class ProtectionKeyFileTest : public ::testing::Test {
protected:
    qvtest::TemporaryFolder _folder;
    // Neither keys nor nested exists yet, so creation has to build both folders.
    std::filesystem::path _keyPath = _folder.path() / "keys" / "nested" / "user.key";
    ProtectionKeyFile _keyFile{_keyPath};
};

TEST_F(ProtectionKeyFileTest, CreatesTheKeyOnceWithPrivateModesWhateverTheUmask)
{
    // A mask of 0277 would strip the owner's write and search bits, so the expected modes only
    // hold if the code sets them itself.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove_all(_folder.path() / "keys");
        SecureBytes first;
        {
            ScopedUmask umask(mask);
            ASSERT_EQ(_keyFile.loadOrCreate(first), kErrorSuccess);
        }
        EXPECT_EQ(first.size(), ProtectionKeyFile::kKeySize);
        EXPECT_EQ(modeOf(_keyPath), 0600u);
        EXPECT_EQ(modeOf(_keyPath.parent_path()), 0700u);
        EXPECT_EQ(modeOf(_keyPath.parent_path().parent_path()), 0700u);
        EXPECT_EQ(std::filesystem::file_size(_keyPath), ProtectionKeyFile::kKeySize);

        SecureBytes again;
        // A second call loads the existing key instead of making a new one.
        ASSERT_EQ(_keyFile.loadOrCreate(again), kErrorSuccess);
        EXPECT_EQ(copyOf(again), copyOf(first));
        // Only the key is left in its folder: no temporary file survives.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(_keyPath.parent_path()), {}), 1);
    }
}

TEST_F(ProtectionKeyFileTest, LoadDoesNotCreate)
{
    SecureBytes key;
    EXPECT_EQ(_keyFile.load(key), kNteBadKeyState);
    EXPECT_FALSE(std::filesystem::exists(_keyPath));
    // An empty path fails with a different error from a missing file.
    EXPECT_EQ(ProtectionKeyFile("").load(key), kErrorPathNotFound);
}

TEST_F(ProtectionKeyFileTest, RefusesKeyFilesOthersCanReachAndLeavesThemAlone)
{
    // Each mode gives group or others read or write access.
    for (mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0620}, mode_t{0602}, mode_t{0644}, mode_t{0660}}) {
        SCOPED_TRACE(mode);
        writeFile(_keyPath, ProtectionKeyFile::kKeySize, mode);
        SecureBytes key;
        EXPECT_EQ(_keyFile.loadOrCreate(key), kErrorAccessDenied);
        EXPECT_TRUE(key.empty());
        // A refused file keeps its mode; it is not tightened.
        EXPECT_EQ(modeOf(_keyPath), mode);
    }
    writeFile(_keyPath, ProtectionKeyFile::kKeySize, 0400);
    SecureBytes key;
    // 0400 shows that a key without owner write is still loaded.
    EXPECT_EQ(_keyFile.load(key), kErrorSuccess) << "owner-only read access is enough";
}

TEST_F(ProtectionKeyFileTest, RefusesKeyFilesOfAnotherOwner)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing a file's owner needs root";
    }
    writeFile(_keyPath, ProtectionKeyFile::kKeySize, 0600);
    // Hands the file to a different uid and gid.
    ASSERT_EQ(::chown(_keyPath.c_str(), 65534, 65534), 0);
    SecureBytes key;
    EXPECT_EQ(_keyFile.loadOrCreate(key), kErrorAccessDenied);
}

TEST_F(ProtectionKeyFileTest, RefusesLinksFoldersAndKeysOfTheWrongSize)
{
    const auto elsewhere = _folder.path() / "elsewhere.key";
    writeFile(elsewhere, ProtectionKeyFile::kKeySize, 0600);
    std::filesystem::create_directories(_keyPath.parent_path());
    // The link target is itself a valid key, so only the link makes it fail.
    std::filesystem::create_symlink(elsewhere, _keyPath);
    SecureBytes key;
    EXPECT_EQ(_keyFile.loadOrCreate(key), kErrorAccessDenied);
    std::filesystem::remove(_keyPath);

    std::filesystem::create_directory(_keyPath);
    ::chmod(_keyPath.c_str(), 0700);
    EXPECT_EQ(_keyFile.loadOrCreate(key), kErrorAccessDenied);
    std::filesystem::remove(_keyPath);

    // Empty, one byte short and one byte long are all kNteBadKey.
    for (std::size_t size : {std::size_t{0}, ProtectionKeyFile::kKeySize - 1, ProtectionKeyFile::kKeySize + 1}) {
        writeFile(_keyPath, size, 0600);
        EXPECT_EQ(_keyFile.loadOrCreate(key), kNteBadKey) << size;
        EXPECT_EQ(std::filesystem::file_size(_keyPath), size) << "a damaged key is never replaced";
    }
}

TEST_F(ProtectionKeyFileTest, RacingProcessesEndWithOneKey)
{
    // Each child blocks on the shared start pipe, the parent closes its write end to start them
    // together, and each child sends back the key it got; all keys and the file must match.
    constexpr int kProcesses = 8;
    int startPipe[2];
    ASSERT_EQ(::pipe(startPipe), 0);
    std::vector<pid_t> children;
    std::vector<int> resultPipes;
    for (int i = 0; i < kProcesses; ++i) {
        int resultPipe[2];
        ASSERT_EQ(::pipe(resultPipe), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(startPipe[1]);
            ::close(resultPipe[0]);
            char go;
            (void)!::read(startPipe[0], &go, 1);  // returns at end of file: everybody starts together
            SecureBytes key;
            if (_keyFile.loadOrCreate(key) != kErrorSuccess) {
                ::_exit(1);
            }
            ::_exit(::write(resultPipe[1], key.data(), key.size()) == static_cast<ssize_t>(key.size()) ? 0 : 2);
        }
        ::close(resultPipe[1]);
        children.push_back(child);
        resultPipes.push_back(resultPipe[0]);
    }
    ::close(startPipe[0]);
    ::close(startPipe[1]);

    std::vector<std::vector<std::uint8_t>> keys;
    for (int i = 0; i < kProcesses; ++i) {
        std::vector<std::uint8_t> key(ProtectionKeyFile::kKeySize);
        std::size_t filled = 0;
        // A pipe read can return fewer bytes than asked, so it loops until the key is full or the
        // child's end closes.
        while (filled < key.size()) {
            ssize_t got = ::read(resultPipes[i], key.data() + filled, key.size() - filled);
            if (got <= 0) {
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        ::close(resultPipes[i]);
        int status = 0;
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << i;
        // Checked after the exit status so a failed child shows as such rather than as a short
        // read.
        ASSERT_EQ(filled, key.size());
        keys.push_back(key);
    }
    SecureBytes onDisk;
    ASSERT_EQ(_keyFile.load(onDisk), kErrorSuccess);
    for (const auto& key : keys) {
        EXPECT_EQ(key, copyOf(onDisk));
    }
    // Losing racers leave no temporary files behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(_keyPath.parent_path()), {}), 1);
}

}  // namespace
}  // namespace protection_key_file_test
}  // namespace platform::dpapi
