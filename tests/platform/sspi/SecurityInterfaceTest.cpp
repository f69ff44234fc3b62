/*
 * Drives the security function table the way a caller would: it loads the library by name through
 * the loader, calls InitSecurityInterfaceW, and uses the returned table for a whole NTLM client
 * exchange. The fixture owns one credentials handle and one context handle. It acquires
 * credentials first, then steps the context, passing the existing context from the second step on.
 * Whatever is still held when a test ends is released. The tests recompute the proof from the
 * password to check the answer, and probe failing acquisition, a bad challenge, a too-small output
 * buffer and misused or released handles.
 */
#include "platform/sspi/SecurityInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/loader/SystemLibraries.h"
#include "platform/sspi/ntlm/NtlmCrypto.h"
#include "platform/sspi/ntlm/NtlmMessages.h"

namespace security_interface_test {
namespace {

using namespace platform::sspi;

// The table as a caller binds it: through the loader, by name.
SecurityFunctionTableW& boundTable(std::string_view library = "SECUR32.DLL")
{
    platform::loader::ModuleHandle module = nullptr;
    EXPECT_EQ(platform::loader::loadLibrary(library, module), 0u);
    const auto init = platform::loader::entryPointAs<InitSecurityInterfaceWFunction>(
        platform::loader::getProcAddress(module, "InitSecurityInterfaceW"));
    EXPECT_NE(init, nullptr);
    // The table is returned by reference, and the first test compares its address across both
    // library names, so the entry point must hand out one shared table.
    return *init();
}

// One output token buffer of a given size.
struct OutputToken
{
    // The buffer points into bytes and the description points at buffer, so an OutputToken must
    // not be copied or moved after construction.
    explicit OutputToken(std::size_t size) : bytes(size)
    {
        buffer = {static_cast<std::uint32_t>(size), kSecbufferToken, bytes.data()};
    }
    std::vector<std::uint8_t> bytes;
    SecBuffer buffer;
    SecBufferDesc description{kSecbufferVersion, 1, &buffer};

    // cbBuffer starts as the capacity and, after a call, holds the size written, so the token is
    // the first cbBuffer bytes.
    std::vector<std::uint8_t> token() const { return {bytes.begin(), bytes.begin() + buffer.cbBuffer}; }
};

// One input token buffer.
struct InputToken
{
    explicit InputToken(std::vector<std::uint8_t> token) : bytes(std::move(token))
    {
        buffer = {static_cast<std::uint32_t>(bytes.size()), kSecbufferToken, bytes.data()};
    }
    std::vector<std::uint8_t> bytes;
    SecBuffer buffer;
    SecBufferDesc description{kSecbufferVersion, 1, &buffer};
};

// The server's side of the NTLM exchange, enough to check the client's answer.
std::vector<std::uint8_t> challengeMessage(const std::array<std::uint8_t, 8>& serverChallenge)
{
    // Builds a 48-byte CHALLENGE header with an empty target name at offset 48, the given server
    // challenge at 24, and a four-byte target information field at 48.
    std::vector<std::uint8_t> message(48, 0);
    std::memcpy(message.data(), "NTLMSSP\0", 8);
    message[8] = 2;
    message[16] = 48;  // empty target name at the end
    message[20] = 0x01;
    message[21] = 0x82;
    std::copy(serverChallenge.begin(), serverChallenge.end(), message.begin() + 24);
    // Four zero bytes form only the end marker of an AV pair list.
    const std::uint8_t info[] = {0, 0, 0, 0};
    message[40] = message[42] = sizeof info;
    message[44] = 48;
    message.insert(message.end(), std::begin(info), std::end(info));
    return message;
}

class SecurityInterfaceTest : public ::testing::Test
{
protected:
    // Releases in reverse order of acquisition, and only the handles a test has not already
    // emptied, so a test that frees a handle itself leaves nothing here to free twice.
    ~SecurityInterfaceTest() override
    {
        if (!_context.empty()) _table.DeleteSecurityContext(&_context);
        if (!_credentials.empty()) _table.FreeCredentialsHandle(&_credentials);
    }

    SecurityStatus acquire(const char16_t* package, const SecWinntAuthIdentityW* identity)
    {
        // The identity is const_cast because the table's parameter is non-const. The new handle
        // lands in _credentials.
        return _table.AcquireCredentialsHandleW(nullptr, package, kSecpkgCredOutbound, nullptr,
                                                const_cast<SecWinntAuthIdentityW*>(identity), nullptr, nullptr,
                                                &_credentials, nullptr);
    }

    SecurityStatus step(SecBufferDesc* input, OutputToken& output)
    {
        // The first step has no context yet and passes null. Later steps pass the same handle as
        // both input and output context.
        CtxtHandle* existing = _context.empty() ? nullptr : &_context;
        return _table.InitializeSecurityContextW(&_credentials, existing, nullptr, kIscReqStream, 0,
                                                 kSecurityNativeDrep, input, 0, &_context, &output.description,
                                                 nullptr, nullptr);
    }

    // Bound when each fixture is constructed, before any test body runs.
    SecurityFunctionTableW& _table = boundTable();
    CredHandle _credentials;
    CtxtHandle _context;
};

TEST_F(SecurityInterfaceTest, BothLibraryNamesGiveTheTable)
{
    EXPECT_EQ(&boundTable("SECUR32.DLL"), &boundTable("security.dll"));
    EXPECT_NE(_table.AcquireCredentialsHandleW, nullptr);
    EXPECT_NE(_table.InitializeSecurityContextW, nullptr);
    EXPECT_NE(_table.DeleteSecurityContext, nullptr);
    EXPECT_NE(_table.FreeCredentialsHandle, nullptr);
}

TEST_F(SecurityInterfaceTest, NtlmExchangeAnswersTheServersChallenge)
{
    const SecWinntAuthIdentityW identity = authIdentityOf(u"Alice", u"EXAMPLE", u"s3cret");
    // "ntlm" here and "NTLM" elsewhere are both accepted, so the package name is matched
    // regardless of case.
    ASSERT_EQ(acquire(u"ntlm", &identity), kSecEOk);

    OutputToken first(1024);
    // The first step takes no input, yields the NEGOTIATE message, and asks for another step.
    ASSERT_EQ(step(nullptr, first), kSecIContinueNeeded);
    EXPECT_FALSE(_context.empty());
    EXPECT_EQ(first.token(), platform::sspi::ntlm::negotiateMessage());

    const std::array<std::uint8_t, 8> serverChallenge = {9, 8, 7, 6, 5, 4, 3, 2};
    InputToken challenge(challengeMessage(serverChallenge));
    OutputToken second(1024);
    ASSERT_EQ(step(&challenge.description, second), kSecEOk);

    // The proof in the answer is the one the password gives for the blob sent.
    const std::vector<std::uint8_t> answer = second.token();
    ASSERT_GE(answer.size(), 64u);
    EXPECT_EQ(answer[8], 3);
    // Only the low 16 bits of the NT field's offset are read. The answer fits within the 1024-byte
    // buffer, so the offset's upper bytes are zero.
    const std::size_t ntLength = answer[20] | answer[21] << 8;
    const std::size_t ntOffset = answer[24] | answer[25] << 8;
    ASSERT_LE(ntOffset + ntLength, answer.size());
    const std::vector<std::uint8_t> proof(answer.begin() + ntOffset, answer.begin() + ntOffset + 16);
    const std::vector<std::uint8_t> blob(answer.begin() + ntOffset + 16, answer.begin() + ntOffset + ntLength);
    using namespace platform::sspi::ntlm;
    // Recomputes the proof as a server would, from the password, user and domain given at
    // acquisition and the blob the client sent.
    const NtlmKey key = ntowfV2(ntHash(u"s3cret"), u"Alice", u"EXAMPLE");
    const auto expected = ntProofStr(key, serverChallenge, blob);
    EXPECT_EQ(proof, std::vector<std::uint8_t>(expected.begin(), expected.end()));

    // The exchange is over.
    OutputToken third(1024);
    // A step after the exchange has completed is refused.
    EXPECT_EQ(step(&challenge.description, third), kSecEInternalError);
}

TEST_F(SecurityInterfaceTest, AcquisitionFailures)
{
    // An unknown package and a null package are both reported as not found. NTLM and WDigest
    // without an identity fail with a different code, since no stored secret exists.
    EXPECT_EQ(acquire(u"Kerberos", nullptr), kSecESecpkgNotFound);
    EXPECT_EQ(acquire(nullptr, nullptr), kSecESecpkgNotFound);
    // No secret of the logged-on user exists here.
    EXPECT_EQ(acquire(u"NTLM", nullptr), kSecEInternalError);
    EXPECT_EQ(acquire(u"WDigest", nullptr), kSecEInternalError);
    SecWinntAuthIdentityW ansi = authIdentityOf(u"a", u"b", u"c");
    // An identity whose Flags is 1 is refused as well. No failed call leaves a credentials handle
    // behind.
    ansi.Flags = 1;
    EXPECT_EQ(acquire(u"NTLM", &ansi), kSecEInternalError);
    EXPECT_TRUE(_credentials.empty());
}

TEST_F(SecurityInterfaceTest, ChallengeThatIsNotOneFailsTheStep)
{
    const SecWinntAuthIdentityW identity = authIdentityOf(u"Alice", u"", u"pw");
    ASSERT_EQ(acquire(u"NTLM", &identity), kSecEOk);
    OutputToken first(1024);
    ASSERT_EQ(step(nullptr, first), kSecIContinueNeeded);
    InputToken garbage({'N', 'T', 'L', 'M'});
    OutputToken second(1024);
    EXPECT_EQ(step(&garbage.description, second), kSecEInternalError);
}

TEST_F(SecurityInterfaceTest, TokenTooLargeForTheBufferIsKeptForTheRetry)
{
    const SecWinntAuthIdentityW identity = authIdentityOf(u"Alice", u"", u"pw");
    ASSERT_EQ(acquire(u"NTLM", &identity), kSecEOk);
    OutputToken tooSmall(8);
    // The 8-byte buffer is too small, so the call reports in cbBuffer the 32 bytes the NEGOTIATE
    // message needs. It keeps the context, so a retry with no input returns the same token.
    ASSERT_EQ(step(nullptr, tooSmall), kSecEBufferTooSmall);
    EXPECT_EQ(tooSmall.buffer.cbBuffer, 32u);
    ASSERT_FALSE(_context.empty()) << "the context holds the token";
    OutputToken grown(tooSmall.buffer.cbBuffer);
    EXPECT_EQ(step(nullptr, grown), kSecIContinueNeeded);
    EXPECT_EQ(grown.token(), platform::sspi::ntlm::negotiateMessage());
}

TEST_F(SecurityInterfaceTest, HandlesAreCheckedAndReleasedOnce)
{
    const SecWinntAuthIdentityW identity = authIdentityOf(u"Alice", u"", u"pw");
    ASSERT_EQ(acquire(u"NTLM", &identity), kSecEOk);
    OutputToken output(1024);
    ASSERT_EQ(step(nullptr, output), kSecIContinueNeeded);

    // A context handle is no credentials handle, and the other way round.
    CredHandle contextAsCredentials = _context;
    // Each handle is checked for its kind: passing a context to the credentials call, or the
    // reverse, fails without freeing either handle.
    EXPECT_EQ(_table.FreeCredentialsHandle(&contextAsCredentials), kSecEInternalError);
    CtxtHandle credentialsAsContext = _credentials;
    EXPECT_EQ(_table.DeleteSecurityContext(&credentialsAsContext), kSecEInternalError);

    // Credentials released first: the context still runs.
    CredHandle credentials = _credentials;
    // Freeing empties the handle, and freeing a copy of it again fails.
    EXPECT_EQ(_table.FreeCredentialsHandle(&_credentials), kSecEOk);
    EXPECT_TRUE(_credentials.empty());
    EXPECT_EQ(_table.FreeCredentialsHandle(&credentials), kSecEInternalError);
    InputToken challenge(challengeMessage({1, 2, 3, 4, 5, 6, 7, 8}));
    OutputToken answer(1024);
    // The released credentials handle is passed on purpose: a context already begun keeps working
    // without live credentials.
    EXPECT_EQ(_table.InitializeSecurityContextW(&credentials, &_context, nullptr, kIscReqStream, 0,
                                                kSecurityNativeDrep, &challenge.description, 0, &_context,
                                                &answer.description, nullptr, nullptr),
              kSecEOk);

    CtxtHandle context = _context;
    EXPECT_EQ(_table.DeleteSecurityContext(&_context), kSecEOk);
    EXPECT_TRUE(_context.empty());
    EXPECT_EQ(_table.DeleteSecurityContext(&context), kSecEInternalError);
    // A new context needs live credentials.
    OutputToken again(1024);
    // With _credentials empty and no context, the step starts a new exchange and fails.
    EXPECT_EQ(step(nullptr, again), kSecEInternalError);
}

}  // namespace
}  // namespace security_interface_test
