/*
 * Checks the names that QvResult::getCodeName and QvResult::formatCode produce for result codes. A
 * code that matches an enumerator gets "Family::enumerator". An unnamed code inside a family's
 * range gets that range's text, and a code outside every range gets "unrecognized error code".
 * Code-name translators added with addCodeNameTranslator are consulted only after the family
 * tables fail to name a code.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::wide;

// Each case pairs a code with the exact text expected back. Neighbouring codes can get different
// texts: 3500 and 3502 are process names, but 3503 and 3600 fall back to the generic text.
// Likewise 13402 sits between two named HTTP errors yet is generic.
TEST(QvResultCodeNamesTest, NamesAndRangeTexts)
{
    // Holds one input code and the UTF-16 text that getCodeName must return for it.
    struct Case
    {
        int32 code;
        const QvChar* name;
    };
    // The braced list is an initializer_list of Case, so the cases run in the order written.
    for (const Case& c : {Case{2024, u"QvError::eTimeout"},
                          Case{2000, u"QvError::eNoError"},
                          Case{2027, u"unrecognized basic error code"},
                          Case{2037, u"unrecognized basic error code"},
                          Case{3004, u"unrecognized thread error code"},
                          Case{3499, u"unrecognized thread error code"},
                          Case{3500, u"QvProcessError::eStillRunning"},
                          Case{3502, u"QvProcessError::eSignaled"},
                          Case{3503, u"unrecognized error code"},
                          Case{3600, u"unrecognized error code"},
                          Case{999, u"unrecognized error code"},
                          Case{-1, u"unrecognized error code"},
                          Case{1008, u"unrecognized status code"},
                          Case{1100, u"unrecognized error code"},
                          Case{1207, u"unrecognized error code"},
                          Case{1503, u"network status code"},
                          Case{1600, u"unrecognized error code"},
                          Case{4006, u"network error code"},
                          Case{5000, u"compression error code"},
                          Case{6999, u"multicast error code"},
                          Case{7000, u"broker error code"},
                          Case{8500, u"rpc error code"},
                          Case{9003, u"security error code"},
                          Case{10000, u"screen sharing error code"},
                          Case{10504, u"windows security error code"},
                          Case{11000, u"voip error code"},
                          Case{12499, u"device error code"},
                          Case{12508, u"component connection error code"},
                          Case{13000, u"QvHttpError::eUnknownStatus"},
                          Case{13402, u"unrecognized error code"},
                          Case{13404, u"QvHttpError::eNotFound"},
                          Case{2008, u"QvError::eNotFound"},
                          Case{3000, u"QvThreadError::eNotInitialized"},
                          Case{2007, u"QvError::eNotInitialized"}}) {
        // wide turns the returned name into a string comparable with the literal, and streaming
        // c.code names the failing input in the report.
        EXPECT_EQ(wide(QvResult::getCodeName(c.code)), c.name) << c.code;
    }
}

// Every named code of the twelve families, spelt as in the code.
#define NAMED(family, enumerator) {family::enumerator, u"" #family "::" #enumerator}

// Builds one entry per named enumerator, with the expected text made by stringizing the family and
// enumerator. The u"" prefix makes the concatenated literal UTF-16.
TEST(QvResultCodeNamesTest, AllNamedCodesOfTheTwelveFamilies)
{
    // Holds one enumerator's value and its spelt-out name.
    struct Named
    {
        int32 code;
        const QvChar* name;
    };
    // Adding an enumerator to a family needs an entry here and a matching change to the
    // distinct-code count checked at the end.
    const Named named[] = {
        NAMED(QvStatus, eNo), NAMED(QvStatus, eYes), NAMED(QvStatus, eLessThan),
        NAMED(QvStatus, eGreaterThan), NAMED(QvStatus, eEqualTo), NAMED(QvStatus, eInProgress),
        NAMED(QvStatus, eTruncated), NAMED(QvStatus, eNeedData),
        NAMED(QvHttpStatus, eOK), NAMED(QvHttpStatus, eCreated), NAMED(QvHttpStatus, eAccepted),
        NAMED(QvHttpStatus, eNonAuthoritative), NAMED(QvHttpStatus, eNoContent),
        NAMED(QvHttpStatus, eResetContent), NAMED(QvHttpStatus, ePartialContent),
        NAMED(QvNetworkStatus, eFlushNone), NAMED(QvNetworkStatus, eFlushSome),
        NAMED(QvNetworkStatus, eFlushAll),
        NAMED(QvError, eNoError), NAMED(QvError, eSomeError), NAMED(QvError, eNullPointer),
        NAMED(QvError, eBadHandle), NAMED(QvError, eNoMemory), NAMED(QvError, eBadParameter),
        NAMED(QvError, eNoAccess), NAMED(QvError, eNotInitialized), NAMED(QvError, eNotFound),
        NAMED(QvError, eExists), NAMED(QvError, eIOError), NAMED(QvError, eTooMany),
        NAMED(QvError, eBusy), NAMED(QvError, eIncomplete), NAMED(QvError, eEnd),
        NAMED(QvError, eDiskFull), NAMED(QvError, eBadIndex), NAMED(QvError, eBadFormat),
        NAMED(QvError, eNotImplemented), NAMED(QvError, eBadStatus), NAMED(QvError, eUnexpected),
        NAMED(QvError, ePreconditionFailed), NAMED(QvError, eVerifyFailed), NAMED(QvError, eRPC),
        NAMED(QvError, eTimeout), NAMED(QvError, eBadProtocol), NAMED(QvError, eInvalidType),
        NAMED(QvError, eUserCanceled), NAMED(QvError, eInUse), NAMED(QvError, eWriteProtect),
        NAMED(QvError, eNotReady), NAMED(QvError, eExpected), NAMED(QvError, eTooLong),
        NAMED(QvError, eBadSequence), NAMED(QvError, eBadState), NAMED(QvError, eErrorCount),
        NAMED(QvThreadError, eNotInitialized), NAMED(QvThreadError, eNotRunning),
        NAMED(QvThreadError, eCantJoinCurrent), NAMED(QvThreadError, eWaitFailed),
        NAMED(QvThreadError, eWaitAbandoned), NAMED(QvThreadError, eCanceled),
        NAMED(QvThreadError, eWaitObject),
        NAMED(QvProcessError, eStillRunning), NAMED(QvProcessError, eCurrentProcess),
        NAMED(QvProcessError, eSignaled),
        NAMED(QvNetworkError, eSocketError), NAMED(QvNetworkError, eUnknownHost),
        NAMED(QvNetworkError, eConnectError), NAMED(QvNetworkError, eSSLError),
        NAMED(QvNetworkError, eHTTPError), NAMED(QvNetworkError, eAuthError),
        NAMED(QvSecurityError, eBadCertificate), NAMED(QvSecurityError, eCertificateExpired),
        NAMED(QvSecurityError, eBadAlgorithm), NAMED(QvSecurityError, eBadKeySize),
        NAMED(QvSecurityError, eBadBlockSize), NAMED(QvSecurityError, eIntegrityFailed),
        NAMED(QvSecurityError, eAuthFailed), NAMED(QvSecurityError, eCertificateNotYetValid),
        NAMED(QvSecurityError, eNotYetValid), NAMED(QvSecurityError, eExpired),
        NAMED(QvWindowsSecurityError, eDenyOnly), NAMED(QvWindowsSecurityError, eDisabled),
        NAMED(QvWindowsSecurityError, eRestricted), NAMED(QvWindowsSecurityError, eNotAdmin),
        NAMED(QvDeviceError, eDeviceError), NAMED(QvDeviceError, eDeviceShutdown),
        NAMED(QvDeviceError, eDeviceNotReady), NAMED(QvDeviceError, eConnectionRefused),
        NAMED(QvDeviceError, eConnectionTimeout), NAMED(QvDeviceError, eConnectionReset),
        NAMED(QvDeviceError, eConnectionExists), NAMED(QvDeviceError, eConnectionAborted),
        NAMED(QvDeviceError, eAddressInUse), NAMED(QvDeviceError, eAddressUnreachable),
        NAMED(QvDeviceError, eLostConnection), NAMED(QvDeviceError, eUnableToInitialize),
        NAMED(QvCCLError, eNullIpcAdapter), NAMED(QvCCLError, eDeadObject),
        NAMED(QvCCLError, eNotRetained), NAMED(QvCCLError, eServerException),
        NAMED(QvCCLError, eParamSerializationFailed), NAMED(QvCCLError, eParamUnserializationFailed),
        NAMED(QvCCLError, eIpcCallToInprocMethod),
        NAMED(QvCCLError, eMalwareClientAuthenticationFailed),
        NAMED(QvCCLError, eUnexpectedNilResult), NAMED(QvCCLError, eCease),
        NAMED(QvHttpError, eUnknownStatus), NAMED(QvHttpError, eMultipleChoices),
        NAMED(QvHttpError, ePermanentRedirect), NAMED(QvHttpError, eFound),
        NAMED(QvHttpError, eResponseRedirect), NAMED(QvHttpError, eNotModified),
        NAMED(QvHttpError, eUseProxy), NAMED(QvHttpError, eTempRedirect),
        NAMED(QvHttpError, eBadRequest), NAMED(QvHttpError, eUnauthorized),
        NAMED(QvHttpError, eForbidden), NAMED(QvHttpError, eNotFound),
        NAMED(QvHttpError, eNotAllowed), NAMED(QvHttpError, eNotAcceptable),
        NAMED(QvHttpError, eProxyAuthRequired), NAMED(QvHttpError, eRequestTimeout),
        NAMED(QvHttpError, eConflict), NAMED(QvHttpError, eGone),
        NAMED(QvHttpError, eLengthRequired), NAMED(QvHttpError, ePreconditionFailed),
        NAMED(QvHttpError, eRequestTooLarge), NAMED(QvHttpError, eRequestUriTooLong),
        NAMED(QvHttpError, eUnsupportedMediaType), NAMED(QvHttpError, eRangeNotSatisfiable),
        NAMED(QvHttpError, eExpectationFailed), NAMED(QvHttpError, eInternalServerError),
        NAMED(QvHttpError, eNotImplemented), NAMED(QvHttpError, eBadGateway),
        NAMED(QvHttpError, eServiceUnavailable), NAMED(QvHttpError, eGatewayTimeout),
        NAMED(QvHttpError, eVersionNotSupported),
    };
    // A set collapses repeated values, so the final size counts distinct codes rather than
    // entries.
    std::set<int32> codes;
    for (const Named& entry : named) {
        EXPECT_EQ(wide(QvResult::getCodeName(entry.code)), entry.name) << entry.code;
        codes.insert(entry.code);
    }
    // 137 distinct values means no two listed enumerators share a code. A duplicate value or a
    // missing entry changes the size and fails this check.
    EXPECT_EQ(codes.size(), 137u);
}

#undef NAMED

// formatCode wraps the code in parentheses and follows it with its quoted name. Negative codes use
// the same form with the generic fallback name.
TEST(QvResultCodeNamesTest, FormatCode)
{
    EXPECT_EQ(wide(QvResult::formatCode(2005)), u"(2005) \"QvError::eBadParameter\"");
    EXPECT_EQ(wide(QvResult::formatCode(-3)), u"(-3) \"unrecognized error code\"");
}

// Names only 7001 and returns nullptr for everything else, so other broker-range codes keep the
// range text. For example, 7002 stays "broker error code".
const QvChar* brokerTranslator(int32 code)
{
    return code == 7001 ? u"QvBrokerError::eGone" : nullptr;
}

// A translator supplies names for codes the family tables leave unnamed. It is not asked about
// codes the tables already name.
TEST(QvResultCodeNamesTest, TranslatorsNameCodesOutsideTheFamilies)
{
    // Registers the translator before the lookups below, which depend on it.
    QvResult::addCodeNameTranslator(brokerTranslator);
    EXPECT_EQ(wide(QvResult::getCodeName(7001)), u"QvBrokerError::eGone");
    EXPECT_EQ(wide(QvResult::getCodeName(7002)), u"broker error code");
    // The family tables come first.
    EXPECT_EQ(wide(QvResult::getCodeName(2001)), u"QvError::eSomeError");
}

} // namespace
