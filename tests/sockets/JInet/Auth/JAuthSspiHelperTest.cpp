/*
 * Tests the SSPI helper against the security library it binds to. One test uses the library the
 * factory binds by default and runs an NTLM handshake step. One test replaces the library with
 * none and expects every call to report the package as missing. One test installs a recording
 * function table and checks that the arguments arrive unchanged.
 */
#include "sockets/JInet/Auth/JAuthSspiHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sspi/SecurityInterface.h"
#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"
#include "tests/support/SecurityLibraryReplaced.h"

namespace jauth_sspi_helper_test {
namespace {

using namespace platform::sspi;
using sockets::jinet::IAuthSspiHelper;
using sockets::jinet::JAuthSspiHelper;

using qvtest::SecurityLibraryReplaced;

// A security package that records what reached it.
struct RecordedCall
{
    std::u16string package;
    std::u16string targetName;
    std::uint32_t contextRequirements = 0;
    std::uint32_t dataRepresentation = 0;
    std::uint32_t inputBuffers = 0;
};
// Global so that the capture-less lambdas in the table, which must convert to plain function
// pointers, can write to it.
RecordedCall gRecorded;

SecurityFunctionTableW* recordingTable()
{
    // Static, so the table outlives this call and the helper can keep using the pointer after
    // binding.
    static SecurityFunctionTableW table = {
        1,
        [](const char16_t*, const char16_t* package, std::uint32_t, void*, void*, void*, void*, CredHandle* credential,
           TimeStamp*) {
            // Stores a fixed handle so that later calls get a filled-in credential.
            gRecorded.package = package;
            *credential = {1, 2};
            return kSecEOk;
        },
        [](CredHandle*, CtxtHandle*, const char16_t* target, std::uint32_t requirements, std::uint32_t,
           std::uint32_t representation, SecBufferDesc* input, std::uint32_t, CtxtHandle*, SecBufferDesc*,
           std::uint32_t*, TimeStamp*) {
            // A null target is recorded as an empty text.
            gRecorded.targetName = target ? target : u"";
            gRecorded.contextRequirements = requirements;
            gRecorded.dataRepresentation = representation;
            gRecorded.inputBuffers = input ? input->cBuffers : 0;
            // Always answers continue-needed, which the test expects back from the helper
            // unchanged.
            return kSecIContinueNeeded;
        },
        [](CtxtHandle*) { return kSecEOk; },
        [](CredHandle*) { return kSecEOk; },
    };
    return &table;
}

TEST(JAuthSspiHelperTest, BindsTheStandInAndRunsAPackage)
{
    std::shared_ptr<IAuthSspiHelper> made;
    // The factory must produce a JAuthSspiHelper that is already bound, or the dynamic_cast below
    // fails.
    ASSERT_TRUE(sockets::jinet::JInetLibraryServiceFactory().createSspiHelper(made).succeeded());
    auto* helper = dynamic_cast<JAuthSspiHelper*>(made.get());
    ASSERT_NE(helper, nullptr);
    EXPECT_TRUE(helper->isBound());

    SecWinntAuthIdentityW identity = authIdentityOf(u"alice", u"", u"pw");
    CredHandle credentials;
    ASSERT_EQ(helper->acquireCredentialsHandle(nullptr, u"NTLM", kSecpkgCredOutbound, nullptr, &identity, nullptr,
                                               nullptr, &credentials, nullptr),
              kSecEOk);
    std::vector<std::uint8_t> token(1024);
    SecBuffer buffer{1024, kSecbufferToken, token.data()};
    SecBufferDesc output{kSecbufferVersion, 1, &buffer};
    CtxtHandle context;
    EXPECT_EQ(helper->initializeSecurityContext(&credentials, nullptr, nullptr, kIscReqStream, 0, kSecurityNativeDrep,
                                                nullptr, 0, &context, &output, nullptr, nullptr),
              kSecIContinueNeeded);
    // The first 7 bytes of the output token must read NTLMSSP, which shows the NTLM package really
    // filled the 1024-byte buffer.
    EXPECT_EQ(std::string(token.begin(), token.begin() + 7), "NTLMSSP");
    EXPECT_EQ(helper->deleteSecurityContext(&context), kSecEOk);
    EXPECT_EQ(helper->freeCredentialsHandle(&credentials), kSecEOk);
}

TEST(JAuthSspiHelperTest, WithoutASecurityLibraryEveryCallAnswersPackageNotFound)
{
    // No library is installed for the lifetime of this object, so the helper constructed next
    // cannot bind.
    const SecurityLibraryReplaced missing(nullptr);
    JAuthSspiHelper helper;
    EXPECT_FALSE(helper.isBound());
    CredHandle credentials;
    CtxtHandle context;
    // Null identity and output pointers are passed on purpose: the unbound helper answers
    // kSecESecpkgNotFound without touching them.
    EXPECT_EQ(helper.acquireCredentialsHandle(nullptr, u"NTLM", kSecpkgCredOutbound, nullptr, nullptr, nullptr,
                                              nullptr, &credentials, nullptr),
              kSecESecpkgNotFound);
    EXPECT_EQ(helper.initializeSecurityContext(&credentials, nullptr, nullptr, kIscReqStream, 0, kSecurityNativeDrep,
                                               nullptr, 0, &context, nullptr, nullptr, nullptr),
              kSecESecpkgNotFound);
    EXPECT_EQ(helper.deleteSecurityContext(&context), kSecESecpkgNotFound);
    EXPECT_EQ(helper.freeCredentialsHandle(&credentials), kSecESecpkgNotFound);
}

TEST(JAuthSspiHelperTest, ArgumentsReachThePackageUnchanged)
{
    // While this object lives, the helper binds to recordingTable instead of the default library.
    const SecurityLibraryReplaced fake(&recordingTable);
    JAuthSspiHelper helper;
    ASSERT_TRUE(helper.isBound());
    CredHandle credentials;
    ASSERT_EQ(helper.acquireCredentialsHandle(nullptr, u"WDigest", kSecpkgCredOutbound, nullptr, nullptr, nullptr,
                                              nullptr, &credentials, nullptr),
              kSecEOk);
    EXPECT_EQ(gRecorded.package, u"WDigest");

    SecBuffer inputs[3] = {};
    SecBufferDesc input{kSecbufferVersion, 3, inputs};
    CtxtHandle context;
    EXPECT_EQ(helper.initializeSecurityContext(&credentials, nullptr, u"proxy.example:443", kIscReqProxyBindings, 0,
                                               kSecurityNetworkDrep, &input, 0, &context, nullptr, nullptr, nullptr),
              kSecIContinueNeeded);
    EXPECT_EQ(gRecorded.targetName, u"proxy.example:443");
    // The requirement flag and the data representation are compared with raw numbers, so any
    // mapping or translation of these values inside the helper would show up here.
    EXPECT_EQ(gRecorded.contextRequirements, 0x10000000u);
    EXPECT_EQ(gRecorded.dataRepresentation, 0u);
    // The description's buffer count of 3 reaches the package, which shows the descriptor is
    // passed on as is.
    EXPECT_EQ(gRecorded.inputBuffers, 3u);
}

}  // namespace
}  // namespace jauth_sspi_helper_test
