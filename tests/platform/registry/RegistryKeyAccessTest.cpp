/*
 * Checks that a machine hive whose files the user may not write can still be read, while every
 * write is refused with access denied. The test fills the hive, strips write permission from it,
 * and forks a child. If the child runs as root it first drops to an unprivileged user, then runs
 * checkReadOnlyMachineHive and sends back the first mismatch through a pipe. The parent reads that
 * pipe until end of file, then checks the child's exit status.
 */
#include "platform/registry/RegistryKey.h"

#include "platform/registry/RegistryStore.h"
#include "tests/platform/registry/RegistryTestHelpers.h"
#include "tests/support/TemporaryRegistryRoot.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using namespace platform::registry;
using namespace qvtest::registry;

constexpr uid_t kNobody = 65534;
constexpr int kCannotDropPrivileges = 77;

// What a user without write permission on the machine hive must see: reads
// work, every write is refused with access denied. Answers the first mismatch.
std::string checkReadOnlyMachineHive()
{
    RegistryKey machine(PredefinedKey::LocalMachine);
    RegistryKey key;
    StoredValue value;
    struct Check {
        const char* what;
        Win32Error got;
        Win32Error expected;
    };
    // A braced list is evaluated left to right, so readValue sees the key opened by the entry
    // before it.
    const Check checks[] = {
        {"open for reading", machine.openKey(u"Software\\Locked", kKeyRead, key), 0},
        {"read a value", readValue(key, u"V", value), 0},
        {"open for writing", machine.openKey(u"Software\\Locked", kKeyWrite, key), kErrorAccessDenied},
        {"create an existing key for writing", machine.createKey(u"Software\\Locked", kKeyAllAccess, key),
         kErrorAccessDenied},
        {"create a new key", machine.createKey(u"Software\\New", kKeyRead, key), kErrorAccessDenied},
        {"set a value on the root", writeValue(machine, u"V", kRegBinary, {1}), kErrorAccessDenied},
        {"delete a key", machine.deleteKey(u"Software\\Locked"), kErrorAccessDenied},
        {"open a missing key", machine.openKey(u"Software\\Missing", kKeyRead, key), kErrorFileNotFound},
    };
    for (const Check& check : checks) {
        if (check.got != check.expected) {
            // Gives the check's name with both codes. An empty string means every check matched.
            return std::string(check.what) + ": got " + std::to_string(check.got) + ", expected "
                + std::to_string(check.expected);
        }
    }
    return {};
}

// Files become read-only for everyone. Folders keep execute permission so they can still be
// entered and listed. The top folder is set separately because the iterator yields only the
// entries below it.
void makeReadOnly(const std::filesystem::path& folder)
{
    using std::filesystem::perms;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::filesystem::permissions(entry.path(),
                                     entry.is_directory() ? perms::owner_read | perms::owner_exec | perms::group_read
                                                                | perms::group_exec | perms::others_read
                                                                | perms::others_exec
                                                          : perms::owner_read | perms::group_read | perms::others_read);
    }
    std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec
                                             | perms::others_read | perms::others_exec);
}

TEST(RegistryKeyAccessTest, AMachineHiveTheUserMayNotWriteAnswersAccessDeniedToWriters)
{
    qvtest::TemporaryRegistryRoot root;
    RegistryKey machine(PredefinedKey::LocalMachine);
    ASSERT_EQ(writeValue(makeKey(machine, u"Software\\Locked"), u"V", kRegDword, {1, 0, 0, 0}), 0u);
    makeReadOnly(RegistryStore::hiveFolder(PredefinedKey::LocalMachine));
    // Another user must be able to reach the hive through the temporary root.
    std::filesystem::permissions(root.path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);

    // Root passes every permission check, so the checks run as "nobody" then.
    int report[2];
    // The parent closes its write end, so read returns 0 once the child exits.
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // setgroups and setgid come before setuid because, after setuid, the process could no
        // longer change its groups. A process that is not root runs the checks as itself.
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(kCannotDropPrivileges);
        }
        const std::string mismatch = checkReadOnlyMachineHive();
        (void)!::write(report[1], mismatch.data(), mismatch.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string mismatch;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        mismatch.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // If privileges cannot be dropped, the test is skipped instead of failed.
    if (WEXITSTATUS(status) == kCannotDropPrivileges) {
        GTEST_SKIP() << "running as root without the right to become another user";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(mismatch, "");
}

}  // namespace
