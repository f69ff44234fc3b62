// The name texts of the result codes: QvResult::getCodeName and QvResult::formatCode.

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// One table entry: a code and its name literal, which has static storage, so getCodeName can hand
// the pointer out for the whole run.
struct CodeName
{
    // Taken by the macro straight from the family constant, so a name and its code cannot drift
    // apart.
    int32 code;
    const QvChar* name;
};

// The name is the family namespace and the enumerator, exactly as written in code.
#define QV_CODE_NAME(family, enumerator) CodeName{family::enumerator, u"" #family "::" #enumerator}

// Sorted by code for the binary search in getCodeName.
constexpr std::array kCodeNames{
    QV_CODE_NAME(QvStatus, eNo),
    QV_CODE_NAME(QvStatus, eYes),
    QV_CODE_NAME(QvStatus, eLessThan),
    QV_CODE_NAME(QvStatus, eGreaterThan),
    QV_CODE_NAME(QvStatus, eEqualTo),
    QV_CODE_NAME(QvStatus, eInProgress),
    QV_CODE_NAME(QvStatus, eTruncated),
    QV_CODE_NAME(QvStatus, eNeedData),

    QV_CODE_NAME(QvHttpStatus, eOK),
    QV_CODE_NAME(QvHttpStatus, eCreated),
    QV_CODE_NAME(QvHttpStatus, eAccepted),
    QV_CODE_NAME(QvHttpStatus, eNonAuthoritative),
    QV_CODE_NAME(QvHttpStatus, eNoContent),
    QV_CODE_NAME(QvHttpStatus, eResetContent),
    QV_CODE_NAME(QvHttpStatus, ePartialContent),

    QV_CODE_NAME(QvNetworkStatus, eFlushNone),
    QV_CODE_NAME(QvNetworkStatus, eFlushSome),
    QV_CODE_NAME(QvNetworkStatus, eFlushAll),

    QV_CODE_NAME(QvError, eNoError),
    QV_CODE_NAME(QvError, eSomeError),
    QV_CODE_NAME(QvError, eNullPointer),
    QV_CODE_NAME(QvError, eBadHandle),
    QV_CODE_NAME(QvError, eNoMemory),
    QV_CODE_NAME(QvError, eBadParameter),
    QV_CODE_NAME(QvError, eNoAccess),
    QV_CODE_NAME(QvError, eNotInitialized),
    QV_CODE_NAME(QvError, eNotFound),
    QV_CODE_NAME(QvError, eExists),
    QV_CODE_NAME(QvError, eIOError),
    QV_CODE_NAME(QvError, eTooMany),
    QV_CODE_NAME(QvError, eBusy),
    QV_CODE_NAME(QvError, eIncomplete),
    QV_CODE_NAME(QvError, eEnd),
    QV_CODE_NAME(QvError, eDiskFull),
    QV_CODE_NAME(QvError, eBadIndex),
    QV_CODE_NAME(QvError, eBadFormat),
    QV_CODE_NAME(QvError, eNotImplemented),
    QV_CODE_NAME(QvError, eBadStatus),
    QV_CODE_NAME(QvError, eUnexpected),
    QV_CODE_NAME(QvError, ePreconditionFailed),
    QV_CODE_NAME(QvError, eVerifyFailed),
    QV_CODE_NAME(QvError, eRPC),
    QV_CODE_NAME(QvError, eTimeout),
    QV_CODE_NAME(QvError, eBadProtocol),
    QV_CODE_NAME(QvError, eInvalidType),
    QV_CODE_NAME(QvError, eUserCanceled),
    QV_CODE_NAME(QvError, eInUse),
    QV_CODE_NAME(QvError, eWriteProtect),
    QV_CODE_NAME(QvError, eNotReady),
    QV_CODE_NAME(QvError, eExpected),
    QV_CODE_NAME(QvError, eTooLong),
    QV_CODE_NAME(QvError, eBadSequence),
    QV_CODE_NAME(QvError, eBadState),
    QV_CODE_NAME(QvError, eErrorCount),

    QV_CODE_NAME(QvThreadError, eNotInitialized),
    QV_CODE_NAME(QvThreadError, eNotRunning),
    QV_CODE_NAME(QvThreadError, eCantJoinCurrent),
    QV_CODE_NAME(QvThreadError, eWaitFailed),
    QV_CODE_NAME(QvThreadError, eWaitAbandoned),
    QV_CODE_NAME(QvThreadError, eCanceled),
    QV_CODE_NAME(QvThreadError, eWaitObject),

    QV_CODE_NAME(QvProcessError, eStillRunning),
    QV_CODE_NAME(QvProcessError, eCurrentProcess),
    QV_CODE_NAME(QvProcessError, eSignaled),

    QV_CODE_NAME(QvNetworkError, eSocketError),
    QV_CODE_NAME(QvNetworkError, eUnknownHost),
    QV_CODE_NAME(QvNetworkError, eConnectError),
    QV_CODE_NAME(QvNetworkError, eSSLError),
    QV_CODE_NAME(QvNetworkError, eHTTPError),
    QV_CODE_NAME(QvNetworkError, eAuthError),

    QV_CODE_NAME(QvSecurityError, eBadCertificate),
    QV_CODE_NAME(QvSecurityError, eCertificateExpired),
    QV_CODE_NAME(QvSecurityError, eBadAlgorithm),
    QV_CODE_NAME(QvSecurityError, eBadKeySize),
    QV_CODE_NAME(QvSecurityError, eBadBlockSize),
    QV_CODE_NAME(QvSecurityError, eIntegrityFailed),
    QV_CODE_NAME(QvSecurityError, eAuthFailed),
    QV_CODE_NAME(QvSecurityError, eCertificateNotYetValid),
    QV_CODE_NAME(QvSecurityError, eNotYetValid),
    QV_CODE_NAME(QvSecurityError, eExpired),

    QV_CODE_NAME(QvWindowsSecurityError, eDenyOnly),
    QV_CODE_NAME(QvWindowsSecurityError, eDisabled),
    QV_CODE_NAME(QvWindowsSecurityError, eRestricted),
    QV_CODE_NAME(QvWindowsSecurityError, eNotAdmin),

    QV_CODE_NAME(QvDeviceError, eDeviceError),
    QV_CODE_NAME(QvDeviceError, eDeviceShutdown),
    QV_CODE_NAME(QvDeviceError, eDeviceNotReady),
    QV_CODE_NAME(QvDeviceError, eConnectionRefused),
    QV_CODE_NAME(QvDeviceError, eConnectionTimeout),
    QV_CODE_NAME(QvDeviceError, eConnectionReset),
    QV_CODE_NAME(QvDeviceError, eConnectionExists),
    QV_CODE_NAME(QvDeviceError, eConnectionAborted),
    QV_CODE_NAME(QvDeviceError, eAddressInUse),
    QV_CODE_NAME(QvDeviceError, eAddressUnreachable),
    QV_CODE_NAME(QvDeviceError, eLostConnection),
    QV_CODE_NAME(QvDeviceError, eUnableToInitialize),

    QV_CODE_NAME(QvCCLError, eNullIpcAdapter),
    QV_CODE_NAME(QvCCLError, eDeadObject),
    QV_CODE_NAME(QvCCLError, eNotRetained),
    QV_CODE_NAME(QvCCLError, eServerException),
    QV_CODE_NAME(QvCCLError, eParamSerializationFailed),
    QV_CODE_NAME(QvCCLError, eParamUnserializationFailed),
    QV_CODE_NAME(QvCCLError, eIpcCallToInprocMethod),
    QV_CODE_NAME(QvCCLError, eMalwareClientAuthenticationFailed),
    QV_CODE_NAME(QvCCLError, eUnexpectedNilResult),
    QV_CODE_NAME(QvCCLError, eCease),

    QV_CODE_NAME(QvHttpError, eUnknownStatus),
    QV_CODE_NAME(QvHttpError, eMultipleChoices),
    QV_CODE_NAME(QvHttpError, ePermanentRedirect),
    QV_CODE_NAME(QvHttpError, eFound),
    QV_CODE_NAME(QvHttpError, eResponseRedirect),
    QV_CODE_NAME(QvHttpError, eNotModified),
    QV_CODE_NAME(QvHttpError, eUseProxy),
    QV_CODE_NAME(QvHttpError, eTempRedirect),
    QV_CODE_NAME(QvHttpError, eBadRequest),
    QV_CODE_NAME(QvHttpError, eUnauthorized),
    QV_CODE_NAME(QvHttpError, eForbidden),
    QV_CODE_NAME(QvHttpError, eNotFound),
    QV_CODE_NAME(QvHttpError, eNotAllowed),
    QV_CODE_NAME(QvHttpError, eNotAcceptable),
    QV_CODE_NAME(QvHttpError, eProxyAuthRequired),
    QV_CODE_NAME(QvHttpError, eRequestTimeout),
    QV_CODE_NAME(QvHttpError, eConflict),
    QV_CODE_NAME(QvHttpError, eGone),
    QV_CODE_NAME(QvHttpError, eLengthRequired),
    QV_CODE_NAME(QvHttpError, ePreconditionFailed),
    QV_CODE_NAME(QvHttpError, eRequestTooLarge),
    QV_CODE_NAME(QvHttpError, eRequestUriTooLong),
    QV_CODE_NAME(QvHttpError, eUnsupportedMediaType),
    QV_CODE_NAME(QvHttpError, eRangeNotSatisfiable),
    QV_CODE_NAME(QvHttpError, eExpectationFailed),
    QV_CODE_NAME(QvHttpError, eInternalServerError),
    QV_CODE_NAME(QvHttpError, eNotImplemented),
    QV_CODE_NAME(QvHttpError, eBadGateway),
    QV_CODE_NAME(QvHttpError, eServiceUnavailable),
    QV_CODE_NAME(QvHttpError, eGatewayTimeout),
    QV_CODE_NAME(QvHttpError, eVersionNotSupported),
};

#undef QV_CODE_NAME

// Runs at compile time over the whole table; the strict comparison rejects both misordered and
// duplicate codes, either of which would break the binary search in getCodeName.
constexpr bool isSortedByCode()
{
    // Starts at 1 so each step compares an entry with its predecessor; an empty or one-entry table
    // would count as sorted.
    for (std::size_t index = 1; index < kCodeNames.size(); ++index) {
        // Example: an entry 2028 followed by 2026 fails here and stops the build through the
        // static_assert below.
        if (kCodeNames[index - 1].code >= kCodeNames[index].code) return false;
    }
    return true;
}
static_assert(isSortedByCode(), "the code-name table must be sorted by code");
// The twelve families hold 8, 7, 3, 36, 7, 3, 6, 10, 4, 12, 10 and 31 names; adding or removing an
// entry means changing this count too.
static_assert(kCodeNames.size() == 137, "twelve families with 137 named codes");

// An inclusive span of codes and the text getCodeName answers for any unnamed code inside it; for
// example 2027 has no name and falls in 2001 to 2999.
struct CodeRange
{
    int32 first;
    int32 last;
    // A literal with static storage, like the names, so callers may keep the pointer.
    const QvChar* text;
};

// First match wins; codes outside every range are "unrecognized error code".
constexpr std::array kRangeTexts{
    CodeRange{1000, 1099, u"unrecognized status code"},
    CodeRange{1500, 1599, u"network status code"},
    CodeRange{2001, 2999, u"unrecognized basic error code"},
    CodeRange{3000, 3499, u"unrecognized thread error code"},
    CodeRange{4000, 4999, u"network error code"},
    CodeRange{5000, 5999, u"compression error code"},
    CodeRange{6000, 6999, u"multicast error code"},
    CodeRange{7000, 7999, u"broker error code"},
    CodeRange{8000, 8999, u"rpc error code"},
    CodeRange{9000, 9999, u"security error code"},
    CodeRange{10000, 10499, u"screen sharing error code"},
    CodeRange{10500, 10999, u"windows security error code"},
    CodeRange{11000, 11999, u"voip error code"},
    CodeRange{12000, 12499, u"device error code"},
    CodeRange{12500, 12999, u"component connection error code"},
};

// Filled before the threads of the system start and only read afterwards.
std::vector<QvResult::CodeNameTranslator>& translators()
{
    // A function-local static is built on its first use, so a translator registered from another
    // file's static initializer finds the vector ready.
    static std::vector<QvResult::CodeNameTranslator> list;
    return list;
}

} // namespace

const QvChar* QvResult::getCodeName(int32 code)
{
    // lower_bound needs the ascending order asserted above and finds the first entry whose code is
    // not below the one asked for.
    const auto named = std::lower_bound(
        kCodeNames.begin(), kCodeNames.end(), code,
        [](const CodeName& entry, int32 value) { return entry.code < value; });
    // The equality test matters because an absent code lands on its next greater neighbour: 2027
    // finds eUserCanceled (2028), fails the test and goes on to the translators.
    if (named != kCodeNames.end() && named->code == code) return named->name;

    // Translators are reached only for codes the table does not name, so they cannot rename a
    // table code; they are asked in registration order and the first non-null answer is kept.
    for (CodeNameTranslator translator : translators()) {
        if (const QvChar* name = translator(code)) return name;
    }
    // Success codes are covered only in 1000 to 1099 and 1500 to 1599; an unnamed 1300, though a
    // success, falls through to the general fallback.
    for (const CodeRange& range : kRangeTexts) {
        // The ranges do not overlap, so the scan order never changes the answer; 3100 gives
        // "unrecognized thread error code".
        if (code >= range.first && code <= range.last) return range.text;
    }
    // Codes outside every range land here, such as an unnamed 13306 or 3503, since no range covers
    // 3500 to 3999 or anything above 12999.
    return u"unrecognized error code";
}

QvString QvResult::formatCode(int32 code)
{
    QvString text;
    // For 2024 the text is (2024) "QvError::eTimeout".
    text.format(u"(%d) \"%s\"", code, getCodeName(code));
    return text;
}

void QvResult::addCodeNameTranslator(CodeNameTranslator translator)
{
    // Null is ignored so getCodeName can call each entry without a check; duplicates are not
    // filtered, so a translator added twice is asked twice.
    if (translator != nullptr) translators().push_back(translator);
}
