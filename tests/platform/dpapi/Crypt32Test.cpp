/*
 * Tests cryptProtectData and cryptUnprotectData, whose user and machine key files live in a dpapi
 * folder inside the folder named by QV_REGISTRY_ROOT. The variable is read when each call runs, so
 * a blob made under one root cannot be opened under another. A blob made by one process opens in
 * another that shares the root.
 */
#include "platform/dpapi/Crypt32.h"

#include "platform/dpapi/DpapiErrorCodes.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform::dpapi {
namespace {

using qvtest::ScopedEnvironmentVariable;
using qvtest::TemporaryFolder;

const std::vector<std::uint8_t> kSecret = {'s', 'e', 'c', 'r', 'e', 't'};

TEST(Crypt32Test, KeysLiveUnderTheRegistryRootOfTheMoment)
{
    TemporaryFolder first;
    TemporaryFolder second;
    std::vector<std::uint8_t> userBlob;
    std::vector<std::uint8_t> machineBlob;
    {
        ScopedEnvironmentVariable root("QV_REGISTRY_ROOT", first.path().string());
        ASSERT_EQ(cryptProtectData(kSecret, u"Compatible with Win2k", {}, kCryptProtectUiForbidden, userBlob),
                  kErrorSuccess);
        // kCryptProtectLocalMachine makes the call use machine.key instead of user.key.
        ASSERT_EQ(cryptProtectData(kSecret, u"", {}, kCryptProtectUiForbidden | kCryptProtectLocalMachine,
                                   machineBlob),
                  kErrorSuccess);
        EXPECT_TRUE(std::filesystem::exists(first.path() / "dpapi" / "user.key"));
        EXPECT_TRUE(std::filesystem::exists(first.path() / "dpapi" / "machine.key"));

        SecureBytes data;
        ASSERT_EQ(cryptUnprotectData(userBlob, {}, kCryptProtectUiForbidden, data, nullptr), kErrorSuccess);
        EXPECT_EQ(std::vector<std::uint8_t>(data.data(), data.data() + data.size()), kSecret);
    }
    {
        // Another root is another user and another machine: its keys are not ours.
        ScopedEnvironmentVariable root("QV_REGISTRY_ROOT", second.path().string());
        std::vector<std::uint8_t> unrelated;
        // Protecting first creates this root's own keys, so the failures below come from the wrong
        // key, not from a missing one.
        ASSERT_EQ(cryptProtectData(kSecret, u"", {}, 0, unrelated), kErrorSuccess);
        ASSERT_EQ(cryptProtectData(kSecret, u"", {}, kCryptProtectLocalMachine, unrelated), kErrorSuccess);
        SecureBytes data;
        EXPECT_EQ(cryptUnprotectData(userBlob, {}, 0, data, nullptr), kNteBadData);
        EXPECT_EQ(cryptUnprotectData(machineBlob, {}, 0, data, nullptr), kNteBadData);
    }
}

TEST(Crypt32Test, ABlobWrittenByOneProcessReadsInAnother)
{
    TemporaryFolder folder;
    ScopedEnvironmentVariable root("QV_REGISTRY_ROOT", folder.path().string());
    std::vector<std::uint8_t> blob;

    // The child creates the key and protects; the parent only reads.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    // The child exits with 1 if protecting fails and 2 if the pipe write is short; the parent
    // reads to end of file before waiting.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        std::vector<std::uint8_t> made;
        if (cryptProtectData(kSecret, u"", {}, 0, made) != kErrorSuccess) {
            ::_exit(1);
        }
        ::_exit(::write(channel[1], made.data(), made.size()) == static_cast<ssize_t>(made.size()) ? 0 : 2);
    }
    ::close(channel[1]);
    std::uint8_t buffer[512];
    // read returns 0 once the child's end is closed, which happens when it exits.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        blob.insert(blob.end(), buffer, buffer + got);
    }
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SecureBytes data;
    // Success here means the parent found the key file the child created under the same root.
    ASSERT_EQ(cryptUnprotectData(blob, {}, 0, data, nullptr), kErrorSuccess);
    EXPECT_EQ(std::vector<std::uint8_t>(data.data(), data.data() + data.size()), kSecret);
}

}  // namespace
}  // namespace platform::dpapi
