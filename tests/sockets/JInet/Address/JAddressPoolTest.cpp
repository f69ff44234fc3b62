/*
 * Tests JAddressPool, which keeps lists of addresses as groups and walks them with a cursor.
 * takeCurrent hands out the current address with its group's fingerprint, advance moves on, select
 * jumps to a known address and findGroup looks one up. Helpers build named or numeric JAddress
 * objects without a resolver and turn the walk into lists of texts. Fingerprints are checked
 * against a SHA-1 computed here with OpenSSL, and one test swaps in a freshly constructed library
 * manager to show that adding fails without SHA-1.
 */
#include "sockets/JInet/Address/JAddressPool.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "sockets/JInet/Address/JAddress.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::test::ipv4Of;
using AddressList = JAddressPool::AddressList;

// A named address with no resolver and zero initial addresses, so its text in the pool is its host
// name.
std::shared_ptr<JAddress> named(const char16_t* host)
{
    return std::make_shared<JAddress>(nullptr, host, 0, jscheduler::Ipv6Address{});
}

// An unnamed address 10.0.0.last, whose pool text is the dotted IPv4 form.
std::shared_ptr<JAddress> numeric(uint8 last)
{
    return std::make_shared<JAddress>(nullptr, u"", ipv4Of(10, 0, 0, last), jscheduler::Ipv6Address{});
}

// The text of the address the pool hands out next, or "" when it hands out none.
std::string take(JAddressPool& pool)
{
    std::shared_ptr<JAddress> address;
    std::shared_ptr<QvMemBlock> fingerprint;
    // A false return from takeCurrent becomes the empty text, which takeAll uses as its stop mark;
    // no address text in these tests is empty.
    if (!pool.takeCurrent(address, fingerprint)) return "";
    return qvtest::utf8(address->getHostOrAddress());
}

// Takes the current address, then advances (no reset), until the pool gives none.
std::vector<std::string> takeAll(JAddressPool& pool)
{
    std::vector<std::string> taken;
    // Each step advances without reset and stops as soon as advance reports the walk is over or
    // take yields nothing.
    for (std::string text = take(pool); !text.empty(); text = pool.advance(false) ? take(pool) : "") {
        taken.push_back(text);
    }
    return taken;
}

std::string bytesOf(const QvMemBlock& block)
{
    return std::string(reinterpret_cast<const char*>(block.getData()), block.getSize());
}

// SHA-1 over each text as a big-endian 32-bit byte count and its bytes.
std::string expectedFingerprint(const std::vector<std::string>& texts)
{
    // For {"b1.example.com"} the message is the bytes 0,0,0,14 followed by the 14 characters, and
    // the digest is SHA_DIGEST_LENGTH (20) bytes.
    std::string message;
    for (const std::string& text : texts) {
        const uint32 size = static_cast<uint32>(text.size());
        // The shifts lay out the count big-endian; each char cast keeps only the low 8 bits of the
        // shifted value.
        message += static_cast<char>(size >> 24);
        message += static_cast<char>(size >> 16);
        message += static_cast<char>(size >> 8);
        message += static_cast<char>(size);
        message += text;
    }
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Group A holds a1 and a2, group B holds only b1, and the pool starts empty for every test.
class JAddressPoolTest : public ::testing::Test
{
protected:
    const std::shared_ptr<JAddress> a1 = named(u"a1.example.com");
    const std::shared_ptr<JAddress> a2 = named(u"a2.example.com");
    const std::shared_ptr<JAddress> b1 = named(u"b1.example.com");
    const AddressList groupA{a1, a2};
    const AddressList groupB{b1};
    JAddressPool pool;
};

TEST_F(JAddressPoolTest, TheWalkMovesToTheNextGroupBeforeTheNextAddressOfAGroup)
{
    ASSERT_TRUE(pool.addAddresses(groupA).succeeded());
    ASSERT_TRUE(pool.addAddresses(groupB).succeeded());
    EXPECT_EQ(pool.getAddressCount(), 3u);

    // Position first, then group: a1 (A, 0), b1 (B, 0), a2 (A, 1); B has no position 1, so it is
    // passed over.
    EXPECT_EQ(takeAll(pool), (std::vector<std::string>{"a1.example.com", "b1.example.com", "a2.example.com"}));
    // Every address tried: without reset the walk is over, with it it starts again.
    EXPECT_FALSE(pool.advance(false));
    EXPECT_TRUE(pool.advance(true));
    EXPECT_EQ(takeAll(pool), (std::vector<std::string>{"a1.example.com", "b1.example.com", "a2.example.com"}));
}

TEST_F(JAddressPoolTest, AnEmptyPoolHandsOutNothingAndRefusesEmptyLists)
{
    EXPECT_FALSE(pool.advance(true));
    EXPECT_EQ(take(pool), "");
    // An empty list and a list with a null entry are both refused with eBadParameter and add
    // nothing.
    EXPECT_EQ(pool.addAddresses({}).getCode(), QvError::eBadParameter);
    EXPECT_EQ(pool.addAddresses({a1, nullptr}).getCode(), QvError::eBadParameter);
    EXPECT_EQ(pool.getAddressCount(), 0u);
}

TEST_F(JAddressPoolTest, EqualListsShareOneGroupUntilTheLastRemoval)
{
    ASSERT_TRUE(pool.addAddresses(groupA).succeeded());
    // Host names compare without case, so this list equals groupA and joins its group instead of
    // adding two more addresses.
    ASSERT_TRUE(pool.addAddresses(AddressList{named(u"A1.Example.COM"), named(u"a2.example.com")}).succeeded());
    EXPECT_EQ(pool.getAddressCount(), 2u);

    // The same addresses in another order are another list.
    ASSERT_TRUE(pool.addAddresses(AddressList{a2, a1}).succeeded());
    EXPECT_EQ(pool.getAddressCount(), 4u);

    // groupA's group was added twice, so the first removal keeps it (count 4) and the second drops
    // it (count 2). The third finds nothing, and the {a2, a1} group remains with a2 first.
    pool.removeAddresses(groupA);
    EXPECT_EQ(pool.getAddressCount(), 4u);
    pool.removeAddresses(groupA);
    EXPECT_EQ(pool.getAddressCount(), 2u);
    pool.removeAddresses(groupA);
    EXPECT_EQ(pool.getAddressCount(), 2u);
    EXPECT_EQ(take(pool), "a2.example.com");
}

TEST_F(JAddressPoolTest, RemovingTheCurrentLastGroupMovesTheCursorToTheFirstGroup)
{
    ASSERT_TRUE(pool.addAddresses(groupA).succeeded());
    ASSERT_TRUE(pool.addAddresses(groupB).succeeded());
    EXPECT_EQ(take(pool), "a1.example.com");
    // The cursor now stands on b1; removing its group, the last one, leaves the walk in group A,
    // where a2 is expected next and then the end.
    ASSERT_TRUE(pool.advance(false));
    pool.removeAddresses(groupB);

    EXPECT_EQ(take(pool), "a2.example.com");
    EXPECT_FALSE(pool.advance(false));
}

TEST_F(JAddressPoolTest, SelectClearsTheMarksAndStandsOnTheAddress)
{
    ASSERT_TRUE(pool.addAddresses(groupA).succeeded());
    ASSERT_TRUE(pool.addAddresses(groupB).succeeded());
    EXPECT_EQ(take(pool), "a1.example.com");

    // An address in no group is not selected, and the cursor stays where it was.
    EXPECT_FALSE(pool.select(*named(u"c1.example.com")));
    EXPECT_EQ(take(pool), "a1.example.com");

    // Matching ignores case, so B1 finds b1, and the cleared marks let a1 be handed out again at
    // the end of the walk.
    EXPECT_TRUE(pool.select(*named(u"B1.example.com")));
    // The entry position carries over into the next group: after b1 (position 0) the
    // walk looks at a2 (position 1) first.
    EXPECT_EQ(takeAll(pool), (std::vector<std::string>{"b1.example.com", "a2.example.com", "a1.example.com"}));
}

TEST_F(JAddressPoolTest, TheFingerprintIsTheDigestOfTheGroupsAddressTexts)
{
    AddressList seven;
    std::vector<std::string> texts;
    // The expected texts are collected in list order, since the fingerprint hashes them in that
    // order.
    for (uint8 last = 1; last <= 7; ++last) {
        seven.push_back(numeric(last));
        texts.push_back("10.0.0." + std::to_string(last));
    }
    ASSERT_TRUE(pool.addAddresses(seven).succeeded());
    ASSERT_TRUE(pool.addAddresses(groupB).succeeded());

    std::shared_ptr<QvMemBlock> sevenPrint;
    // Any member, here the fourth, finds the group and its fingerprint; 20 bytes is the SHA-1
    // digest size.
    ASSERT_TRUE(pool.findGroup(*numeric(4), sevenPrint));
    EXPECT_EQ(sevenPrint->getSize(), 20u);
    EXPECT_EQ(bytesOf(*sevenPrint), expectedFingerprint(texts));

    std::shared_ptr<QvMemBlock> bPrint;
    ASSERT_TRUE(pool.findGroup(*named(u"b1.EXAMPLE.com"), bPrint));
    EXPECT_EQ(bytesOf(*bPrint), expectedFingerprint({"b1.example.com"}));
    // a1 is in no added group here, so findGroup reports false.
    EXPECT_FALSE(pool.findGroup(*a1, bPrint));

    // takeCurrent hands out the group's own fingerprint.
    std::shared_ptr<JAddress> address;
    std::shared_ptr<QvMemBlock> taken;
    ASSERT_TRUE(pool.takeCurrent(address, taken));
    // Pointer equality: takeCurrent gives out the very block findGroup returned.
    EXPECT_EQ(taken, sevenPrint);
}

TEST_F(JAddressPoolTest, WithoutSha1NoGroupIsAdded)
{
    using brqcrypto::openssl::LibraryMgr;
    // The manager is swapped only around the one addAddresses call and restored at once, so later
    // calls see the real library again.
    const std::shared_ptr<LibraryMgr> previous =
        LibraryMgr::exchangeInstanceForTesting(std::make_shared<LibraryMgr>());
    const QvResult added = pool.addAddresses(groupA);
    LibraryMgr::exchangeInstanceForTesting(previous);

    // Without SHA-1 nothing is added, and after the restore the same list is accepted.
    EXPECT_EQ(added.getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(pool.getAddressCount(), 0u);
    EXPECT_TRUE(pool.addAddresses(groupA).succeeded());
}

} // namespace
} // namespace sockets::jinet
