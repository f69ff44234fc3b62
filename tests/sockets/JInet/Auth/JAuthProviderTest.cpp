/*
 * Tests how the auth provider picks a factory creator for a scheme id and a credential source. The
 * fixture registers four fake creators in a fixed order, each with a scheme id and a source mask.
 * Each case checks that only the expected creator made a factory, and that the factory received
 * the system source for source 1 or the store otherwise.
 */
#include "sockets/JInet/Auth/JAuthProvider.h"

#include <gtest/gtest.h>

#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

struct ProviderWithCreators
{
    std::shared_ptr<FakeCredentialsStore> store = std::make_shared<FakeCredentialsStore>();
    std::shared_ptr<FakeCredentialsSource> system = std::make_shared<FakeCredentialsSource>();
    // The provider gets the store and the system source up front, and passes one of them to the
    // factory it makes.
    JAuthProvider provider{store, system};
    // In list order: Negotiate (both sources), NTLM (store only), two Basic creators.
    std::shared_ptr<FakeAuthFactoryCreator> negotiate = std::make_shared<FakeAuthFactoryCreator>(5, 3);
    std::shared_ptr<FakeAuthFactoryCreator> ntlm = std::make_shared<FakeAuthFactoryCreator>(3, 2);
    std::shared_ptr<FakeAuthFactoryCreator> firstBasic = std::make_shared<FakeAuthFactoryCreator>(1, 2);
    std::shared_ptr<FakeAuthFactoryCreator> secondBasic = std::make_shared<FakeAuthFactoryCreator>(1, 3);

    // Creators are added in list order, which is the order the provider searches.
    ProviderWithCreators()
    {
        for (const auto& creator : {negotiate, ntlm, firstBasic, secondBasic}) {
            provider.addCreator(creator);
        }
    }
};

TEST(JAuthProvider, ServiceId)
{
    ProviderWithCreators fixture;
    EXPECT_EQ(fixture.provider.getServiceId(), 402);
}

TEST(JAuthProvider, CreateAuthFactoryTakesTheFirstCreatorOfTheSchemeThatAllowsTheSource)
{
    struct Case
    {
        int32 scheme;
        int32 source;
        const char* expectedCreator; // null: no factory
    };
    // Source 1 is the system credentials and 2 is the store. Source 3 sets both bits and 0 sets
    // none, so neither is a single source and no factory is made, even for Negotiate, whose mask 3
    // allows both.
    const Case cases[] = {
        {5, 1, "negotiate"},   {5, 2, "negotiate"},   {3, 2, "ntlm"},
        {3, 1, nullptr},       // NTLM may not use the system credentials here
        {1, 2, "firstBasic"},  // first in list order
        {1, 1, "secondBasic"}, // the first Basic does not allow the system credentials
        {2, 2, nullptr},       // no Digest creator
        {5, 3, nullptr},       // not a single source
        {5, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps every creator's made count at zero before the call.
        ProviderWithCreators fixture;
        const std::shared_ptr<IAuthFactory> factory = fixture.provider.createAuthFactory(c.scheme, c.source);
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " source " << c.source);
        if (c.expectedCreator == nullptr) {
            EXPECT_FALSE(factory);
            continue;
        }
        ASSERT_TRUE(factory);
        const std::map<std::string, std::shared_ptr<FakeAuthFactoryCreator>> byName = {
            {"negotiate", fixture.negotiate},
            {"ntlm", fixture.ntlm},
            {"firstBasic", fixture.firstBasic},
            {"secondBasic", fixture.secondBasic}};
        for (const auto& [name, creator] : byName) {
            // Exactly one creator, the expected one, has made a factory; every other count stays
            // 0.
            EXPECT_EQ(creator->made.size(), name == c.expectedCreator ? 1u : 0u) << name;
        }
        const auto fake = std::static_pointer_cast<FakeAuthFactory>(factory);
        const std::shared_ptr<ICredentialsSource> expectedSource =
            c.source == 1 ? std::shared_ptr<ICredentialsSource>(fixture.system) : fixture.store;
        EXPECT_EQ(fake->source, expectedSource);
    }
}

} // namespace
} // namespace sockets::jinet::installertest
