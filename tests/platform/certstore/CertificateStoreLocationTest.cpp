/*
 * Checks where the machine and user certificate stores live: QV_CERT_STORE_MACHINE and
 * QV_CERT_STORE_USER, when set to a non-empty value, name the folders directly, and otherwise the
 * machine store is the system certificate folder and the user store sits under XDG_CONFIG_HOME.
 */
#include "platform/certstore/CertificateStoreLocation.h"

#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

namespace platform::certstore {
namespace {

using qvtest::ScopedEnvironmentVariable;

TEST(CertificateStoreLocationTest, EnvironmentMovesEitherStore)
{
    ScopedEnvironmentVariable machine("QV_CERT_STORE_MACHINE", "/tmp/machine-cas");
    ScopedEnvironmentVariable user("QV_CERT_STORE_USER", "/tmp/user-cas");
    EXPECT_EQ(machineStoreFolder(), "/tmp/machine-cas");
    EXPECT_EQ(userStoreFolder(), "/tmp/user-cas");
}

TEST(CertificateStoreLocationTest, DefaultsAreTheSystemFolderAndTheUserConfigFolder)
{
    // An empty value and an unset one both fall back to the default.
    ScopedEnvironmentVariable machine("QV_CERT_STORE_MACHINE", "");
    ScopedEnvironmentVariable user("QV_CERT_STORE_USER", std::nullopt);
    // Set so the user default does not depend on the test machine's home folder.
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", "/home/u/.cfg");
    EXPECT_EQ(machineStoreFolder(), "/etc/ssl/certs");
    EXPECT_EQ(userStoreFolder(), "/home/u/.cfg/morvane-certificates");
}

}  // namespace
}  // namespace platform::certstore
