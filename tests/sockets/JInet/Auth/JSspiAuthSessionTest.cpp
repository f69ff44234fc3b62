/*
 * Drives the NTLM and Negotiate SSPI sessions through a connect stage against a scripted proxy,
 * with the security library replaced by a function table whose statuses each case scripts. The
 * table's functions record into the global gPackage, under gLock, what the sessions passed:
 * principal, package, identity, target names, each leg's input, requirements and representation,
 * plus the releases. Each parameterised case copies its FakePackage into gPackage before building
 * the authenticator and running the stage. It then compares the outcome, the Proxy-Authorization
 * of every request, the leg inputs, the invalidated credential keys and the log lines. Two further
 * tests cover a challenge of another scheme and the factory creators' scheme IDs, source masks and
 * service names.
 */
#include "sockets/JInet/Auth/JSspiAuthSessionBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JHttp/JHttpRequest.h"
#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"
#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Auth/JNegotiateAuthSession.h"
#include "sockets/JInet/Auth/JNtlmAuthSession.h"
#include "sockets/JInet/Auth/JSspiAuthFactoryBase.h"
#include "sockets/JInet/Auth/JSspiAuthFactoryCreators.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedAuthProxy.h"
#include "tests/support/SecurityLibraryReplaced.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/AuthAnswerRecorder.h"
#include "tests/support/sockets/ConnectStageRun.h"
#include "tests/support/sockets/TestCredentialsSource.h"

namespace sockets::jinet::sspi_session_test {
namespace {

using namespace platform::sspi;
using qvtest::ScriptedAuthProxy;
using qvtest::ScriptedProxyReply;
using qvtest::utf8;

constexpr const QvChar* kProxyTarget = u"proxy.test : 3128";
// 3000 bytes encode to 4000 Base64 characters, the masked length that the Negotiate case expects
// after "Negotiate ".
constexpr std::uint32_t kLargeToken = 3000;

// A security package whose statuses the test scripts, and that records what reached it.
// Leg n answers the token "leg<n>" (or kLargeToken bytes "x" when so scripted, through
// SEC_E_BUFFER_TOO_SMALL as the stand-in does) with the n-th scripted status.
struct FakePackage
{
    // Returned by the acquire call; only kSecEOk fills the credential handle.
    SecurityStatus acquireStatus = kSecEOk;
    // The status of each leg in turn; a leg past the end gets kSecEInternalError.
    std::vector<SecurityStatus> legStatuses;
    // When set, the first leg reports kSecEBufferTooSmall with kLargeToken as the size needed, and
    // the token only comes on the retry.
    bool largeFirstToken = false;

    std::u16string principal;
    std::u16string package;
    std::u16string user;
    std::u16string domain;
    std::vector<std::u16string> targetNames;
    // Its size is also the index of the next leg.
    std::vector<std::string> inputs;  // one per leg, "-" for none
    std::uint32_t requirements = 0;
    std::uint32_t representation = 0;
    int released = 0;  // contexts deleted plus credentials freed
    // Set between the too-small answer and its retry; the retry records no new leg.
    bool pendingLarge = false;
};

// Guards gPackage, which the test body resets and reads and the table's functions record into.
std::mutex gLock;
FakePackage gPackage;

// ~0u marks a zero-terminated string; otherwise exactly length units are taken, as identity fields
// come with their lengths.
std::u16string textOf(const char16_t* text, std::uint32_t length = ~0u)
{
    if (text == nullptr) return u"-";
    return length == ~0u ? std::u16string(text) : std::u16string(text, length);
}

SecurityFunctionTableW* fakeTable()
{
    // Entries in order: acquire credentials, initialize context, delete context, free credentials;
    // the last two count into released.
    static SecurityFunctionTableW table = {
        1,
        [](const char16_t* principal, const char16_t* package, std::uint32_t, void*, void* authData, void*, void*,
           CredHandle* credential, TimeStamp*) {
            std::lock_guard<std::mutex> guard(gLock);
            gPackage.principal = textOf(principal);
            gPackage.package = textOf(package);
            // Only an identity passed as auth data sets user and domain.
            if (const auto* identity = static_cast<const SecWinntAuthIdentityW*>(authData)) {
                gPackage.user = textOf(identity->User, identity->UserLength);
                gPackage.domain = textOf(identity->Domain, identity->DomainLength);
            }
            if (gPackage.acquireStatus == kSecEOk) *credential = {1, 1};
            return gPackage.acquireStatus;
        },
        [](CredHandle*, CtxtHandle*, const char16_t* target, std::uint32_t requirements, std::uint32_t,
           std::uint32_t representation, SecBufferDesc* input, std::uint32_t, CtxtHandle* newContext,
           SecBufferDesc* output, std::uint32_t*, TimeStamp*) {
            std::lock_guard<std::mutex> guard(gLock);
            SecBuffer& token = output->pBuffers[0];
            *newContext = {2, 2};
            const std::size_t leg = gPackage.inputs.size();
            // On the retry after kSecEBufferTooSmall, leg is already one past the recorded leg:
            // with largeFirstToken the first call records "-" and asks for 3000 bytes, and the
            // second fills them with 'x' and returns legStatuses[0].
            if (gPackage.pendingLarge) {
                std::fill_n(static_cast<char*>(token.pvBuffer), kLargeToken, 'x');
                token.cbBuffer = kLargeToken;
                gPackage.pendingLarge = false;
                return gPackage.legStatuses[leg - 1];
            }
            gPackage.targetNames.push_back(textOf(target));
            gPackage.requirements = requirements;
            gPackage.representation = representation;
            gPackage.inputs.push_back(input ? std::string(static_cast<const char*>(input->pBuffers[0].pvBuffer),
                                                          input->pBuffers[0].cbBuffer)
                                            : "-");
            // The too-small answer gives the size needed through cbBuffer and writes no token
            // bytes.
            if (leg == 0 && gPackage.largeFirstToken) {
                gPackage.pendingLarge = true;
                token.cbBuffer = kLargeToken;
                return kSecEBufferTooSmall;
            }
            // The token has no terminating zero; cbBuffer carries its length, and leg 0 answers
            // "leg1".
            const std::string answer = "leg" + std::to_string(leg + 1);
            std::copy(answer.begin(), answer.end(), static_cast<char*>(token.pvBuffer));
            token.cbBuffer = static_cast<std::uint32_t>(answer.size());
            return leg < gPackage.legStatuses.size() ? gPackage.legStatuses[leg] : kSecEInternalError;
        },
        [](CtxtHandle*) {
            std::lock_guard<std::mutex> guard(gLock);
            ++gPackage.released;
            return kSecEOk;
        },
        [](CredHandle*) {
            std::lock_guard<std::mutex> guard(gLock);
            ++gPackage.released;
            return kSecEOk;
        },
    };
    return &table;
}

struct StatusCase
{
    const char* name;
    const QvChar* scheme;
    bool libraryPresent;
    FakePackage package;
    std::vector<ScriptedProxyReply> replies;
    std::string outcome;
    std::string failureText;                   // contained in the failure message
    std::vector<std::string> authorizations;   // "Proxy-Authorization" of each request
    std::vector<std::string> inputs;           // what each leg got
    // True when the case expects the source to invalidate both NTLM keys.
    bool invalidated;
};

// Only the leg statuses and the large-token switch are set; acquire keeps kSecEOk.
FakePackage script(std::vector<SecurityStatus> legs, bool large = false)
{
    FakePackage package;
    package.legStatuses = std::move(legs);
    package.largeFirstToken = large;
    return package;
}

std::vector<StatusCase> statusCases()
{
    // The 200 reply after the last challenge establishes the tunnel.
    const auto ok = ScriptedAuthProxy::reply(200, "Connection established", "Content-Length: 0\r\n");
    // "challenge" in Base64.
    const auto tokenChallenge = ScriptedAuthProxy::challenge({"NTLM Y2hhbGxlbmdl"});
    // With the same large first token, NTLM fails on the too-small answer and sends nothing, while
    // Negotiate sends the 3000-byte token and succeeds; a first leg answering kSecEOk ends the
    // stage before any request.
    return {
        {"NtlmLegsReachTheTunnel", u"NTLM", true, script({kSecIContinueNeeded, kSecEOk}), {tokenChallenge, ok},
         "success", "", {"NTLM bGVnMQ==", "NTLM bGVnMg=="}, {"-", "challenge"}, false},
        {"ContinueOnALaterLegSendsAgain", u"NTLM", true,
         script({kSecIContinueNeeded, kSecIContinueNeeded, kSecEOk}),
         {tokenChallenge, ScriptedAuthProxy::challenge({"ntlm Y2hhbGxlbmdl"}), ok}, "success", "",
         {"NTLM bGVnMQ==", "NTLM bGVnMg==", "NTLM bGVnMw=="}, {"-", "challenge", "challenge"}, false},
        {"SchemeGluedToTheTokenAborts", u"NTLM", true, script({kSecIContinueNeeded}),
         {ScriptedAuthProxy::challenge({"NTLMY2hh"})}, "failed:4005", "Authentication aborted", {"NTLM bGVnMQ=="},
         {"-"}, false},
        {"OkOnTheFirstLegIsUnexpected", u"NTLM", true, script({kSecEOk}), {}, "failed:4005",
         "Unexpected error initializing the security context for NTLM authentication, errno=0", {}, {"-"}, false},
        {"LogonDeniedRejectsTheCredentials", u"NTLM", true, script({kSecIContinueNeeded, kSecELogonDenied}),
         {tokenChallenge}, "failed:2006", "Invalid user credentials for NTLM authentication", {"NTLM bGVnMQ=="},
         {"-", "challenge"}, true},
        {"SchemeAloneRejectsTheCredentials", u"NTLM", true, script({kSecIContinueNeeded}),
         {ScriptedAuthProxy::challenge({"NTLM"})}, "failed:2006", "Invalid user credentials for NTLM authentication",
         {"NTLM bGVnMQ=="}, {"-"}, true},
        {"ChallengeNotBase64", u"NTLM", true, script({kSecIContinueNeeded}),
         {ScriptedAuthProxy::challenge({"NTLM Y2hhb"})}, "failed:4005",
         "Failed to base64-decode the authentication challenge", {"NTLM bGVnMQ=="}, {"-"}, false},
        {"OtherStatusOnALaterLeg", u"NTLM", true, script({kSecIContinueNeeded, kSecEInternalError}),
         {tokenChallenge}, "failed:4005",
         "Unexpected error updating the security context for NTLM authentication, errno=-2146893052",
         {"NTLM bGVnMQ=="}, {"-", "challenge"}, false},
        {"NtlmKeepsItsTokenBuffer", u"NTLM", true, script({kSecIContinueNeeded}, true), {}, "failed:4005",
         "Unexpected error initializing the security context for NTLM authentication, errno=-2146893023", {}, {"-"},
         false},
        {"NoSecurityLibrarySendsNothing", u"NTLM", false, script({}), {}, "failed:4005",
         "Failed to acquire SSPI credentials for NTLM authentication", {}, {}, false},
        {"NegotiateFetchesLargeTokens", u"Negotiate", true, script({kSecIContinueNeeded, kSecEOk}, true),
         {ScriptedAuthProxy::challenge({"Negotiate Y2hhbGxlbmdl"}), ok}, "success", "",
         {"Negotiate " + std::string(4000, '*'), "Negotiate bGVnMg=="}, {"-", "challenge"}, false},
    };
}

class JSspiAuthSessionStatus : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(JSspiAuthSessionStatus, AgainstTheScriptedProxy)
{
    // The global is set before the library is replaced, so no session call can see the previous
    // case's script.
    const StatusCase& c = GetParam();
    {
        std::lock_guard<std::mutex> guard(gLock);
        gPackage = c.package;
    }
    // nullptr stands for no security library at all.
    qvtest::SecurityLibraryReplaced replaced(c.libraryPresent ? &fakeTable : nullptr);
    qvtest::LogCapture log;
    ScriptedAuthProxy proxy(c.replies);
    auto source = std::make_shared<test::TestCredentialsSource>();
    // Both schemes draw on credentials stored under the NTLM key with no target.
    source->add({u"NTLM", u""}, u"alice", u"secret");
    std::shared_ptr<IAuthFactory> authenticator;
    const bool ntlm = std::u16string(c.scheme) == u"NTLM";
    if (ntlm) {
        authenticator = std::make_shared<JSspiAuthenticator<JNtlmAuthSession>>(std::make_shared<JAuthSspiHelper>());
    } else {
        authenticator =
            std::make_shared<JSspiAuthenticator<JNegotiateAuthSession>>(std::make_shared<JAuthSspiHelper>());
    }
    authenticator->setCredentialsSource(source);
    authenticator->setChallenge(kProxyTarget, c.scheme);
    authenticator->setStatus(407);
    const test::ConnectStageOutcome run = test::runConnectStage(proxy.port(), authenticator);
    ASSERT_EQ(c.outcome, run.outcome);
    if (!c.failureText.empty()) {
        EXPECT_NE(std::string::npos, run.failureText.find(c.failureText)) << run.failureText;
    }

    std::vector<std::string> authorizations;
    for (const auto& request : proxy.requests()) {
        std::string value = request.request.header("Proxy-Authorization");
        // Long headers keep their first 10 characters and turn the rest into '*': "Negotiate "
        // plus 4000 Base64 characters becomes "Negotiate " followed by 4000 '*'.
        if (value.size() > 1000) value = value.substr(0, 10) + std::string(value.size() - 10, '*');
        authorizations.push_back(value);
    }
    EXPECT_EQ(c.authorizations, authorizations);
    // Rejected credentials invalidate the key without a target first, then the one bound to
    // kProxyTarget.
    const std::vector<JCredentialsKey> invalidated{{u"NTLM", u""}, {u"NTLM", kProxyTarget}};
    EXPECT_EQ(c.invalidated ? invalidated : std::vector<JCredentialsKey>{}, source->invalidated());
    // Only the glued case logs the level-3 mismatch, quoting the received scheme as "NTLM".
    EXPECT_EQ(std::string(c.name) == std::string("SchemeGluedToTheTokenAborts") ? 1u : 0u,
              log.count(3, u"Mismatch between auth factory and auth session schemes: expected=\"NTLM\" "
                           u"received=\"NTLM\""));

    // Dropping the authenticator before reading gPackage lets the session's context and
    // credentials reach the release functions counted below.
    authenticator.reset();
    std::lock_guard<std::mutex> guard(gLock);
    EXPECT_EQ(c.inputs, gPackage.inputs);
    // With no library nothing was acquired, so the remaining fields hold nothing to check.
    if (!c.libraryPresent) return;
    EXPECT_EQ(std::u16string(c.scheme), gPackage.package);
    EXPECT_EQ(u"alice", gPackage.user);
    // These hold the values of the last recorded leg, since each leg overwrites them.
    EXPECT_EQ(0x8000u, gPackage.requirements);
    EXPECT_EQ(16u, gPackage.representation);
    // The Negotiate service is named as principal and target; NTLM names none.
    const std::u16string service = ntlm ? u"-" : u"HTTP@proxy.test";
    EXPECT_EQ(service, gPackage.principal);
    for (const std::u16string& target : gPackage.targetNames) EXPECT_EQ(service, target);
    // Both the credentials and the context went back to the package.
    EXPECT_EQ(2, gPackage.released);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Table, JSspiAuthSessionStatus, ::testing::ValuesIn(statusCases()),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// The coordinator passes on only challenges of the authenticator's scheme; a session
// handed another scheme's challenge all the same logs the mismatch and aborts.
TEST(JSspiAuthSession, ChallengeOfAnotherSchemeAborts)
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        // Only the first leg is scripted; the wrong challenge arrives before any second leg.
        gPackage = script({kSecIContinueNeeded});
    }
    qvtest::SecurityLibraryReplaced replaced(&fakeTable);
    qvtest::LogCapture log;
    auto source = std::make_shared<test::TestCredentialsSource>();
    source->add({u"NTLM", u""}, u"alice", u"secret");
    JNtlmAuthSession session(source, std::make_shared<JAuthSspiHelper>());
    ASSERT_TRUE(session.init(kProxyTarget, u"NTLM").succeeded());
    test::AuthAnswerRecorder recorder;
    session.setListener(&recorder);
    jscheduler::JScheduler scheduler;
    jhttp::JHttpRequest request;
    // Starting the session sends the first leg's authorization to the recorder.
    session.start(scheduler, 10000, request);
    // A Negotiate challenge handed to an NTLM session; the mismatch log quotes it as "Nego".
    session.handleChallenge(u"Negotiate Y2hhbGxlbmdl");
    EXPECT_EQ((std::vector<std::string>{"authorization:NTLM bGVnMQ==", "aborted"}), recorder.answers);
    EXPECT_EQ(1u, log.count(3, u"Mismatch between auth factory and auth session schemes: expected=\"NTLM\" "
                               u"received=\"Nego\""));
}

TEST(JSspiAuthFactoryCreators, SchemesSourcesAndServiceNames)
{
    JInetLibraryServiceFactory factory;
    std::shared_ptr<IAuthSspiHelper> helper;
    ASSERT_TRUE(factory.createSspiHelper(helper).succeeded());
    // Scheme IDs and the NTLM mask do not depend on allowed; only Negotiate's credential source
    // mask does, 3 when allowed and 2 otherwise.
    for (const bool allowed : {true, false}) {
        std::shared_ptr<IAuthFactoryCreator> ntlm;
        std::shared_ptr<IAuthFactoryCreator> negotiate;
        ASSERT_TRUE(factory.createNtlmAuthFactoryCreator(helper, allowed, ntlm).succeeded());
        ASSERT_TRUE(factory.createNegotiateAuthFactoryCreator(helper, allowed, negotiate).succeeded());
        EXPECT_EQ(3, ntlm->getSchemeId());
        EXPECT_EQ(2, ntlm->getCredentialSourceMask());
        EXPECT_EQ(5, negotiate->getSchemeId());
        EXPECT_EQ(allowed ? 3 : 2, negotiate->getCredentialSourceMask());
        // Matching ignores case and whatever token follows the scheme.
        EXPECT_TRUE(ntlm->matchesScheme(u"ntlm TlRMTVNTUAAB"));
        EXPECT_FALSE(ntlm->matchesScheme(u"Negotiate"));
        EXPECT_TRUE(negotiate->matchesScheme(u"Negotiate"));
        EXPECT_EQ("NTLM", utf8(ntlm->createAuthFactory()->getScheme()));
        EXPECT_EQ("Negotiate", utf8(negotiate->createAuthFactory()->getScheme()));
    }
    // The service name drops the port, keeps an IPv6 address in its brackets, and takes a target
    // without a port as it is.
    EXPECT_EQ("HTTP@proxy.test", utf8(negotiateServiceName(u"proxy.test : 3128")));
    EXPECT_EQ("HTTP@[::1]", utf8(negotiateServiceName(u"[::1] : 3128")));
    EXPECT_EQ("HTTP@proxy.test", utf8(negotiateServiceName(u"proxy.test")));
}

} // namespace
} // namespace sockets::jinet::sspi_session_test
