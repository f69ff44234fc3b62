/*
 * Checks the order in which QvRegistryRuntimeSettings::read looks for an int32 setting: current
 * user comes before local machine, and under each the key named after the running executable comes
 * before the shared QvRT key. Names match regardless of case, and values of other types are passed
 * over.
 */
#include "runtime/Registry/QvRegistryRuntimeSettings.h"

#include <gtest/gtest.h>

#include "platform/process/ProcessEntry.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Registry/QvClearEntry.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace {

QvString specificKey()
{
    // Takes the file name after the last slash; with no slash rfind gives npos and npos + 1 wraps
    // to 0, so the whole path is kept.
    const std::string path = platform::process::currentExecutablePath();
    return QvString(u"SOFTWARE/Vaskel/QvRT/") + QvNativeText::fromUTF8(path.substr(path.rfind('/') + 1)) + u"/";
}

TEST(QvRegistryRuntimeSettingsTest, TheFirstOfFourKeysWins)
{
    qvtest::TemporaryRegistryRoot root;
    const QvString key(u"SOFTWARE/Vaskel/QvRT/");
    int32 value = 42;
    // With no key written, read returns false and leaves value at 42.
    EXPECT_FALSE(QvRegistryRuntimeSettings::read(u"QvRT", u"Setting", value));
    EXPECT_EQ(value, 42);

    // Each step adds a key that comes earlier in the lookup order.
    const struct
    {
        QvString path;
        int32 root;
        int32 value;
    } steps[] = {
        {key, QvClearEntry::kLocalMachine, 4},
        {specificKey(), QvClearEntry::kLocalMachine, 3},
        {key, QvClearEntry::kCurrentUser, 2},
        {specificKey(), QvClearEntry::kCurrentUser, 1},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(QvClearEntry(step.path, step.root).setInt32(u"Setting", step.value).succeeded());
        EXPECT_TRUE(QvRegistryRuntimeSettings::read(u"QvRT", u"setting", value));
        EXPECT_EQ(value, step.value);
    }

    // A value of another type is not a setting; the next key answers.
    ASSERT_TRUE(QvClearEntry(specificKey(), QvClearEntry::kCurrentUser).setString(u"Setting", u"1").succeeded());
    EXPECT_TRUE(QvRegistryRuntimeSettings::read(u"QvRT", u"Setting", value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(QvRegistryRuntimeSettings::read(u"Other", u"Setting", value));
}

} // namespace
