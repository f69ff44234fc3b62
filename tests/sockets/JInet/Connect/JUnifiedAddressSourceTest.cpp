/*
 * Tests how JUnifiedAddressSource picks one address for a target from a JAddress's host name,
 * initial IPv4 and initial IPv6 values, under its byName, ipv6 and strict options.
 * RecordingAddressTarget stores each callback under a mutex and wakes the test thread, which waits
 * for the first answer. The parameterised suite runs every combination of six flags and four
 * resolution outcomes (2^6 × 4 = 256 cases) on one shared scheduler loop thread and injected name
 * lookup. Each result is compared with expectedChoice, which restates the rules separately from
 * the code under test. Two more tests check the NAT64 form of an IPv4 literal, and that a
 * cancelled source hears nothing while a second source on the same address still gets the shared
 * answer.
 */
#include "sockets/JInet/Connect/JUnifiedAddressSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/IAddressTarget.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::Ipv4Address;
using jscheduler::Ipv6Address;
using jscheduler::JDnsUtil;
using jscheduler::test::InjectedNameLookup;
using jscheduler::test::ipv4Of;
using jscheduler::test::SchedulerLoopThread;

// What a target heard: an IPv4 or IPv6 address, or a failure with its code.
struct AddressChoice
{
    // The result kinds a target can report; the IPv4 and IPv6 kinds fill their own field and leave
    // the other zeroed.
    enum class Kind { ipv4, ipv6, failed };

    // A default-built choice counts as a failure with code 0 and empty text.
    Kind kind = Kind::failed;
    Ipv4Address ipv4 = 0;
    Ipv6Address ipv6{};
    int32 code = 0;
    std::string text; // the failure text that the message must hold

    // Aggregate order is kind, ipv4, ipv6, code, text, so each factory zeroes the fields its kind
    // does not use.
    static AddressChoice ofIpv4(Ipv4Address address) { return {Kind::ipv4, address, {}, 0, {}}; }
    static AddressChoice ofIpv6(const Ipv6Address& address) { return {Kind::ipv6, 0, address, 0, {}}; }
    static AddressChoice failure(int32 code, std::string text) { return {Kind::failed, 0, {}, code, std::move(text)}; }
};

// Used only in assertion messages, so a mismatch prints both choices in readable form.
std::string describeAddressChoice(const AddressChoice& choice)
{
    switch (choice.kind) {
    case AddressChoice::Kind::ipv4: return "IPv4 " + qvtest::utf8(JDnsUtil::ipv4ToString(choice.ipv4));
    case AddressChoice::Kind::ipv6: return "IPv6 " + qvtest::utf8(JDnsUtil::ipv6ToString(choice.ipv6));
    case AddressChoice::Kind::failed: break;
    }
    // The failed case breaks out of the switch and ends here, so the code and the quoted text are
    // printed.
    return "failure " + std::to_string(choice.code) + " \"" + choice.text + "\"";
}

// Records answers that may arrive on the loop thread while the test thread waits, so every
// callback goes through the locked _set.
class RecordingAddressTarget final : public IAddressTarget
{
public:
    void ipv4Address(Ipv4Address address) override { _set(AddressChoice::ofIpv4(address)); }
    void ipv6Address(const Ipv6Address& address) override { _set(AddressChoice::ofIpv6(address)); }
    void addressFailed(const QvResult& result) override
    {
        _set(AddressChoice::failure(result.getCode(), qvtest::message(result)));
    }

    // The answer once there is one (10 s at most).
    std::optional<AddressChoice> waitForChoice()
    {
        std::unique_lock guard(_lock);
        // The predicate guards against spurious wakeups. On timeout, an empty optional is
        // returned, so the caller's ASSERT fails instead of hanging.
        _changed.wait_for(guard, std::chrono::seconds(10), [&] { return _choice.has_value(); });
        return _choice;
    }
    // Counts every callback, not just the first, so a test can prove that exactly one answer
    // arrived.
    int answers()
    {
        std::lock_guard guard(_lock);
        return _answers;
    }

private:
    // A later answer overwrites the stored choice, but the counter still shows that it happened.
    void _set(AddressChoice choice)
    {
        std::lock_guard guard(_lock);
        ++_answers;
        _choice = std::move(choice);
        // Notifying while the lock is held means the waiter sees _choice already set when it
        // wakes.
        _changed.notify_all();
    }

    std::mutex _lock;
    std::condition_variable _changed;
    std::optional<AddressChoice> _choice;
    int _answers = 0;
};

// What the injected lookup returns for the host that hostOf picks. fails maps to a name that is
// never registered.
enum class Resolution { ipv4Only, ipv6Only, both, fails };

// The values are data only: nothing connects here.
const Ipv4Address kInitialIpv4 = ipv4Of(10, 1, 1, 1);
// The initial and resolved values differ, so a test can see whether the source used the address it
// was given or one it resolved.
const Ipv4Address kResolvedIpv4 = ipv4Of(10, 2, 2, 2);
// Only the first four bytes and the last byte are set; the rest stay zero. The two constants below
// differ only in that last byte (1 and 2).
Ipv6Address ipv6Ending(uint8 last)
{
    Ipv6Address address{};
    address[0] = 0x20;
    address[1] = 0x01;
    address[2] = 0x0d;
    address[3] = 0xb8;
    address[15] = last;
    return address;
}
const Ipv6Address kInitialIpv6 = ipv6Ending(1);
const Ipv6Address kResolvedIpv6 = ipv6Ending(2);

// Each resolution outcome gets its own registered name. fails gets "unknown.example", which
// SetUpTestSuite never adds, so the lookup fails and the expected failure text contains that name.
std::string hostOf(Resolution resolution)
{
    switch (resolution) {
    case Resolution::ipv4Only: return "v4.example";
    case Resolution::ipv6Only: return "v6.example";
    case Resolution::both: return "both.example";
    case Resolution::fails: break;
    }
    return "unknown.example";
}

// Mirrors one test parameter. byName, ipv6 and strict go to the source's constructor; hasName,
// hasIpv4 and hasIpv6 decide which JAddress fields are filled.
struct AddressCase
{
    bool byName;
    bool ipv6;
    bool strict;
    bool hasName;
    bool hasIpv4;
    bool hasIpv6;
    Resolution resolution;
};

// The address choice written out rule by rule, apart from the code under test.
AddressChoice expectedChoice(const AddressCase& c)
{
    // 0 means there is no initial IPv4, matching how the test builds the JAddress.
    const Ipv4Address initialIpv4 = c.hasIpv4 ? kInitialIpv4 : 0;
    const auto missing = [](const char* text) { return AddressChoice::failure(QvError::eNotFound, text); };
    const auto nat64 = [](Ipv4Address address) { return AddressChoice::ofIpv6(JDnsUtil::makeNat64Address(address)); };

    // Covers the cases where the name is actually resolved. Each branch below ends up here only
    // when its own rules allow a lookup.
    const auto afterResolution = [&]() -> AddressChoice {
        // A failed lookup is final under strict. Otherwise the rules fall back to the initial
        // values: for IPv6, the initial IPv6 first, then the NAT64 form of the initial IPv4.
        if (c.resolution == Resolution::fails) {
            const AddressChoice resolverError = AddressChoice::failure(QvError::eNotFound, "unknown.example");
            if (c.strict) return resolverError;
            if (c.ipv6 && c.hasIpv6) return AddressChoice::ofIpv6(kInitialIpv6);
            if (c.ipv6) return c.hasIpv4 ? nat64(kInitialIpv4) : resolverError;
            return c.hasIpv4 ? AddressChoice::ofIpv4(kInitialIpv4) : resolverError;
        }
        // ipv4Only yields only IPv4, ipv6Only yields only IPv6, and both yields both.
        const bool gotIpv4 = c.resolution != Resolution::ipv6Only;
        const bool gotIpv6 = c.resolution != Resolution::ipv4Only;
        if (c.ipv6) {
            if (gotIpv6) return AddressChoice::ofIpv6(kResolvedIpv6);
            // A strict IPv6 request never converts a resolved IPv4 address to NAT64; a loose one
            // does.
            if (c.strict) return AddressChoice::failure(QvError::eBadProtocol, "IPv6 address not available");
            return nat64(kResolvedIpv4);
        }
        if (gotIpv4) return AddressChoice::ofIpv4(kResolvedIpv4);
        if (initialIpv4 != 0 && !c.strict) return AddressChoice::ofIpv4(initialIpv4);
        return AddressChoice::failure(QvError::eBadProtocol, "IPv4 address not available");
    };

    // By name, the name comes first. Without a name, strict fails at once, and loose falls back to
    // the initial addresses.
    if (c.byName) {
        if (c.hasName) return afterResolution();
        if (c.strict) return missing("Missing hostname");
        if (c.ipv6 && c.hasIpv6) return AddressChoice::ofIpv6(kInitialIpv6);
        if (c.ipv6) return c.hasIpv4 ? nat64(kInitialIpv4) : missing("Missing IPv6 address");
        return c.hasIpv4 ? AddressChoice::ofIpv4(kInitialIpv4) : missing("Missing IPv4 address");
    }
    if (c.ipv6) {
        if (c.hasIpv6) return AddressChoice::ofIpv6(kInitialIpv6);
        if (c.strict) return c.hasIpv4 ? nat64(kInitialIpv4) : missing("Missing IPv6 address");
        // A loose source resolves only when it has no initial address that fits.
        if (c.hasName) return afterResolution();
        return c.hasIpv4 ? nat64(kInitialIpv4) : missing("Cannot obtain an IPv6 address");
    }
    // By address with IPv4, the initial IPv4 wins. Strict then fails without resolving, and loose
    // resolves only if a name exists.
    if (c.hasIpv4) return AddressChoice::ofIpv4(kInitialIpv4);
    if (c.strict) return missing("Missing IPv4 address");
    if (!c.hasName) return missing("Missing hostname");
    return afterResolution();
}

using AddressParameters = std::tuple<bool, bool, bool, bool, bool, bool, Resolution>;

// The lookup, resolver and loop thread are built once for all 256 cases rather than per test,
// which is why they are raw static pointers.
class AddressChoiceTest : public ::testing::TestWithParam<AddressParameters>
{
protected:
    static void SetUpTestSuite()
    {
        // Only the three resolvable names are registered. The fails case's "unknown.example" stays
        // unknown.
        lookup = new InjectedNameLookup;
        lookup->addName("v4.example", {kResolvedIpv4}, {});
        lookup->addName("v6.example", {}, {kResolvedIpv6});
        lookup->addName("both.example", {kResolvedIpv4}, {kResolvedIpv6});
        // The shared_ptr itself lives on the heap, so every case's JAddress shares one resolver
        // that lasts until TearDownTestSuite.
        resolver = new std::shared_ptr<JAddressResolver>(std::make_shared<JAddressResolver>());
        loop = new SchedulerLoopThread(u"AddressChoice");
    }
    static void TearDownTestSuite()
    {
        // Deleted in the reverse order of creation, loop first.
        delete loop;
        delete resolver;
        delete lookup;
    }

    static InjectedNameLookup* lookup;
    static std::shared_ptr<JAddressResolver>* resolver;
    static SchedulerLoopThread* loop;
};

InjectedNameLookup* AddressChoiceTest::lookup = nullptr;
std::shared_ptr<JAddressResolver>* AddressChoiceTest::resolver = nullptr;
SchedulerLoopThread* AddressChoiceTest::loop = nullptr;

TEST_P(AddressChoiceTest, ChoosesTheAddressOfTheOptions)
{
    const auto [byName, ipv6, strict, hasName, hasIpv4, hasIpv6, resolution] = GetParam();
    const AddressCase c{byName, ipv6, strict, hasName, hasIpv4, hasIpv6, resolution};
    // An empty QvString, 0 and a zeroed Ipv6Address are how the test expresses "no name", "no
    // initial IPv4" and "no initial IPv6".
    auto address = std::make_shared<JAddress>(*resolver, hasName ? qvtest::qvString(hostOf(resolution)) : QvString(),
                                              hasIpv4 ? kInitialIpv4 : 0, hasIpv6 ? kInitialIpv6 : Ipv6Address{});
    auto source = std::make_shared<JUnifiedAddressSource>(address, byName, ipv6, strict);
    auto target = std::make_shared<RecordingAddressTarget>();

    // start runs on the loop thread; this thread then blocks in waitForChoice until the target
    // hears something.
    loop->runOnLoop([&](IScheduler& scheduler) { source->start(scheduler, target); });
    const std::optional<AddressChoice> choice = target->waitForChoice();
    ASSERT_TRUE(choice.has_value());
    const AddressChoice expected = expectedChoice(c);
    // The kind is asserted first, with both descriptions, because comparing address fields across
    // kinds would mean nothing.
    ASSERT_EQ(expected.kind, choice->kind) << "expected " << describeAddressChoice(expected) << ", got "
                                           << describeAddressChoice(*choice);
    switch (expected.kind) {
    case AddressChoice::Kind::ipv4: EXPECT_EQ(expected.ipv4, choice->ipv4) << describeAddressChoice(*choice); break;
    case AddressChoice::Kind::ipv6: EXPECT_EQ(expected.ipv6, choice->ipv6) << describeAddressChoice(*choice); break;
    case AddressChoice::Kind::failed:
        EXPECT_EQ(expected.code, choice->code);
        // Only a substring is required, because the failure message may contain more than the
        // expected text.
        EXPECT_NE(std::string::npos, choice->text.find(expected.text)) << choice->text;
        break;
    }
    // One answer only.
    loop->runOnLoop([](IScheduler&) {});
    EXPECT_EQ(1, target->answers());
}

// Builds a unique name per combination. For example, (true, true, false, true, false, false, both)
// gives "ByNameIpv6Loose_Name_ResolvesBoth".
std::string addressCaseName(const ::testing::TestParamInfo<AddressParameters>& info)
{
    const auto [byName, ipv6, strict, hasName, hasIpv4, hasIpv6, resolution] = info.param;
    std::ostringstream name;
    name << (byName ? "ByName" : "ByAddress") << (ipv6 ? "Ipv6" : "Ipv4") << (strict ? "Strict" : "Loose")
         << (hasName ? "_Name" : "_NoName") << (hasIpv4 ? "_InitialIpv4" : "") << (hasIpv6 ? "_InitialIpv6" : "")
         << "_Resolves";
    switch (resolution) {
    case Resolution::ipv4Only: name << "Ipv4"; break;
    case Resolution::ipv6Only: name << "Ipv6"; break;
    case Resolution::both: name << "Both"; break;
    case Resolution::fails: name << "Nothing"; break;
    }
    return name.str();
}

// Six Bool generators and four Resolution values produce 2^6 × 4 = 256 cases.
INSTANTIATE_TEST_SUITE_P(AllOptions, AddressChoiceTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool(), ::testing::Bool(),
                                            ::testing::Bool(), ::testing::Bool(),
                                            ::testing::Values(Resolution::ipv4Only, Resolution::ipv6Only,
                                                              Resolution::both, Resolution::fails)),
                         addressCaseName);

TEST(UnifiedAddressSourceTest, Nat64OfAnIpv4Literal)
{
    // 64:ff9b::a.b.c.d
    const Ipv6Address expected = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0, 10, 1, 1, 1};
    // There is no resolver and no name. The by-address, IPv6, strict source with only an IPv4 must
    // therefore choose the NAT64 form without resolving anything.
    auto address = std::make_shared<JAddress>(nullptr, QvString(), kInitialIpv4, Ipv6Address{});
    auto source = std::make_shared<JUnifiedAddressSource>(address, false, true, true);
    auto target = std::make_shared<RecordingAddressTarget>();
    SchedulerLoopThread loop(u"Nat64");
    loop.runOnLoop([&](IScheduler& scheduler) { source->start(scheduler, target); });
    const std::optional<AddressChoice> choice = target->waitForChoice();
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(expected, choice->ipv6) << describeAddressChoice(*choice);
    EXPECT_EQ("64:ff9b::a01:101", qvtest::utf8(JDnsUtil::ipv6ToString(choice->ipv6)));
}

TEST(UnifiedAddressSourceTest, AnswerAfterCancelReachesNobody)
{
    InjectedNameLookup lookup;
    lookup.addName("gw.example", {ipv4Of(127, 0, 0, 2)}, {});
    // Held lookups do not finish until releaseAll, so the first source can be cancelled while its
    // lookup is still running.
    lookup.holdLookups();
    auto resolver = std::make_shared<JAddressResolver>();
    auto address = std::make_shared<JAddress>(resolver, u"gw.example", 0, Ipv6Address{});
    auto source = std::make_shared<JUnifiedAddressSource>(address, true, false, false);
    auto target = std::make_shared<RecordingAddressTarget>();
    SchedulerLoopThread loop(u"Cancel");
    loop.runOnLoop([&](IScheduler& scheduler) { source->start(scheduler, target); });
    // Cancelling only after the lookup has started checks that an answer which is already on its
    // way is dropped.
    ASSERT_TRUE(lookup.waitForStarted(1));
    // Cancel runs on the loop, the same thread that delivers answers.
    loop.runOnLoop([&](IScheduler&) { source->cancel(); });

    // A second requester of the same address hears the shared answer on the same loop.
    auto witness = std::make_shared<RecordingAddressTarget>();
    // A second source on the same JAddress shows the held lookup's answer is still delivered, just
    // not to the cancelled target.
    auto witnessSource = std::make_shared<JUnifiedAddressSource>(address, true, false, false);
    loop.runOnLoop([&](IScheduler& scheduler) { witnessSource->start(scheduler, witness); });
    // Releasing after the cancel means the answer arrives only after target was dropped.
    lookup.releaseAll();
    ASSERT_TRUE(witness->waitForChoice().has_value());
    // Two extra loop turns let any late callback for the cancelled target run before the count is
    // checked.
    loop.runOnLoop([](IScheduler&) {});
    loop.runOnLoop([](IScheduler&) {});
    EXPECT_EQ(0, target->answers());
    // One lookup in total: the witness waited for the lookup already in progress instead of
    // starting its own.
    EXPECT_EQ(1, lookup.started());
}

} // namespace
} // namespace sockets::jinet
