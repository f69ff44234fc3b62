// QvString: secure strings leave no copy of their characters in released memory.

#include "runtime/Shared/Strings/QvString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RecordingAllocator.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::isAllZero;
using qvtest::wide;

// Every character up to the capacity is checked, not just up to the length, so leftovers past the
// terminator would also fail the check.
bool bufferIsZero(const QvString& string)
{
    for (uint32 index = 0; index < string.getCapacity(); ++index) {
        if (string.getText()[index] != 0) return false;
    }
    return true;
}

TEST(QvStringSecureTest, ClearReassignmentAndDestructionWipeTheBuffer)
{
    qvtest::RecordingAllocator allocator;
    {
        QvString password(&allocator);
        password.setSecure(true);
        ASSERT_TRUE(password.assign(u"correct horse").succeeded());
        // clear() zeroes the buffer in place rather than only setting the length.
        password.clear();
        EXPECT_TRUE(bufferIsZero(password));

        ASSERT_TRUE(password.assign(u"battery staple").succeeded());
        // Growing replaces the buffer: the old one is wiped before it is freed.
        ASSERT_TRUE(password.assign(std::u16string(60, u's').c_str()).succeeded());
        // "battery staple" fit the existing buffer, so the only block freed so far is the one the
        // 60-character text outgrew.
        ASSERT_EQ(allocator.freedBlocks().size(), 1u);
        EXPECT_TRUE(isAllZero(allocator.freedBlocks()[0]));

        ASSERT_TRUE(password.append(std::u16string(100, u't').c_str()).succeeded());
        ASSERT_TRUE(password.resize(400, u'u').succeeded());
    }
    // The four blocks are the one above, those outgrown by the append and by the resize, and the
    // last one freed at destruction.
    ASSERT_EQ(allocator.freedBlocks().size(), 4u);
    for (const std::vector<unsigned char>& block : allocator.freedBlocks()) EXPECT_TRUE(isAllZero(block));
}

TEST(QvStringSecureTest, PlainStringsAreNotWiped)
{
    qvtest::RecordingAllocator allocator;
    {
        QvString plain(&allocator);
        ASSERT_TRUE(plain.assign(u"visible").succeeded());
    }
    ASSERT_EQ(allocator.freedBlocks().size(), 1u);
    // A plain string is freed without wiping, which also shows that the recorder keeps the freed
    // contents.
    EXPECT_FALSE(isAllZero(allocator.freedBlocks()[0]));
}

TEST(QvStringSecureTest, TheFlagTravelsWithTheText)
{
    QvString secret(u"a:b");
    secret.setSecure(true);
    EXPECT_TRUE(QvString(secret).isSecure());
    // Copies, substrings, concatenation, tokens, assignment and append all carry the flag.
    EXPECT_TRUE(QvString(secret, 1).isSecure());
    EXPECT_TRUE(secret.substr(1).isSecure());
    EXPECT_TRUE(secret.left(1).isSecure());
    EXPECT_TRUE((QvString(u"x") + secret).isSecure());

    QvString token;
    int32 position = 0;
    ASSERT_TRUE(secret.getNextToken(token, position, u":").succeeded());
    EXPECT_TRUE(token.isSecure());

    QvString assigned;
    assigned = secret;
    EXPECT_TRUE(assigned.isSecure());
    // Assigning a plain string clears the flag.
    assigned = QvString(u"plain");
    EXPECT_FALSE(assigned.isSecure());

    QvString appended(u"user:");
    EXPECT_TRUE(appended.append(secret).succeeded());
    EXPECT_TRUE(appended.isSecure());

    QvString replaced(u"pw=?");
    // A replace that finds nothing leaves the flag unset; only inserting the secure text sets it.
    EXPECT_TRUE(replaced.replaceFirst(QvString(u"x"), secret).succeeded());
    EXPECT_FALSE(replaced.isSecure());
    EXPECT_TRUE(replaced.replaceFirst(QvString(u"?"), secret).succeeded());
    EXPECT_TRUE(replaced.isSecure());
    EXPECT_EQ(wide(replaced), u"pw=a:b");
}

TEST(QvStringSecureTest, LeavingTheSecureStateWipesOldTextBeyondTheNewOne)
{
    qvtest::RecordingAllocator allocator;
    {
        QvString string(&allocator);
        string.setSecure(true);
        ASSERT_TRUE(string.assign(u"long secret text").succeeded());
        // The plain text is written in place; the rest of the secret must go.
        string = QvString(u"ok");
        EXPECT_FALSE(string.isSecure());
    }
    ASSERT_EQ(allocator.freedBlocks().size(), 1u);
    const std::vector<unsigned char>& block = allocator.freedBlocks()[0];
    // The freed bytes are read back as 16-bit characters. "ok" at the start shows the buffer was
    // reused in place, and the missing "secret" shows the rest was wiped.
    const std::u16string freed(reinterpret_cast<const QvChar*>(block.data()), block.size() / 2);
    EXPECT_EQ(freed.substr(0, 2), u"ok");
    EXPECT_EQ(freed.find(u"secret"), std::u16string::npos);
}

} // namespace
