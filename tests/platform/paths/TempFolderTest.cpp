/*
 * Checks that tempFolder answers TMPDIR when it is set and non-empty, and /tmp when it is empty or
 * unset. Each inner scope sets the variable only until it ends.
 */
#include "platform/paths/TempFolder.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedEnvironmentVariable.h"

namespace platform::paths {
namespace {

TEST(TempFolderTest, IsTmpdirWhenSetElseTmp)
{
    {
        qvtest::ScopedEnvironmentVariable tmpdir("TMPDIR", "/var/tmp/somewhere");
        EXPECT_EQ(tempFolder(), "/var/tmp/somewhere");
    }
    {
        qvtest::ScopedEnvironmentVariable tmpdir("TMPDIR", "");
        EXPECT_EQ(tempFolder(), "/tmp");
    }
    {
        qvtest::ScopedEnvironmentVariable tmpdir("TMPDIR", std::nullopt);
        EXPECT_EQ(tempFolder(), "/tmp");
    }
}

}  // namespace
}  // namespace platform::paths
