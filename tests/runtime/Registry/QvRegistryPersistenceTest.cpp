// Values written by one process read back byte for byte in another: the writer
// is a forked child on the same temporary registry root.

#include "runtime/Registry/QvClearEntry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace {

const uint8 kBinary[] = {0x00, 0x01, 0xFE, 0xFF, 0x80};

// Runs in the forked child. The && chain stops at the first failed write, and the function returns
// 0, the child's exit status, only when all five values were stored.
int writeEveryType()
{
    QvClearEntry entry(u"Software/Persist", QvClearEntry::kCurrentUser);
    const bool written = entry.setInt32(u"int32", -123456).succeeded() &&
                         entry.setInt64(u"int64", -1234567890123ll).succeeded() &&
                         entry.setString(u"string", u"caf\u00e9 \U0001F600").succeeded() &&
                         entry.setBinary(u"binary", QvMemBlock(kBinary, sizeof kBinary)).succeeded() &&
                         entry.setMultiString(u"list", QvRegMultiString{u"one", u"", u"three"}).succeeded();
    return written ? 0 : 1;
}

TEST(QvRegistryPersistenceTest, ValuesOfEveryTypeSurviveIntoAnotherProcess)
{
    qvtest::TemporaryRegistryRoot root;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running destructors or atexit handlers, so the child's copy of
    // root and the test framework's state are not torn down.
    if (child == 0) ::_exit(writeEveryType());
    int status = 0;
    // The parent reads only after the child has exited normally with status 0, so each value is
    // already stored.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // Each getter's default differs from the expected value, so a read that fell back to its
    // default fails the comparison.
    QvClearEntry entry(u"Software/Persist", QvClearEntry::kCurrentUser);
    int32 int32Value = 0;
    int64 int64Value = 0;
    QvString text;
    QvMemBlock block;
    QvRegMultiString list;
    EXPECT_EQ(entry.getInt32(u"int32", int32Value, 0).getCode(), QvError::eNoError);
    EXPECT_EQ(int32Value, -123456);
    EXPECT_EQ(entry.getInt64(u"int64", int64Value, 0).getCode(), QvError::eNoError);
    EXPECT_EQ(int64Value, -1234567890123ll);
    EXPECT_EQ(entry.getString(u"string", text, u"").getCode(), QvError::eNoError);
    EXPECT_EQ(text, u"caf\u00e9 \U0001F600");
    EXPECT_EQ(entry.getBinary(u"binary", block, QvMemBlock()).getCode(), QvError::eNoError);
    EXPECT_TRUE(block.equals(QvMemBlock(kBinary, sizeof kBinary)));
    EXPECT_EQ(entry.getMultiString(u"list", list, QvRegMultiString{}).getCode(), QvError::eNoError);
    EXPECT_TRUE((list == QvRegMultiString{u"one", u"", u"three"}));
}

} // namespace
