/*
 * Defines the numeric status codes as constexpr integers, one namespace per family and each family
 * in its own numeric block, plus the two tests that split every code into success or failure at
 * the QvError::eNoError boundary. These values are what QvResult stores, compares and names
 * through its sorted name table, whose compile-time checks on order and count fail the build until
 * that table follows a change here.
 */
#pragma once
// The numbered status codes of the runtime, one namespace per family.
// Codes up to 2000 are success (2000 is QvError::eNoError); above 2000 failure.
// Names collide between families (eNotFound, eNotInitialized), hence the namespaces.

#include "runtime/Shared/Code/QvTypes.h"

namespace QvStatus {
// Answers rather than failures: eNo (1000) is a success code just as eYes is, so a caller must
// read the code, not only succeeded(), to get the answer.
inline constexpr int32 eNo = 1000;
inline constexpr int32 eYes = 1001;
inline constexpr int32 eLessThan = 1002;
inline constexpr int32 eGreaterThan = 1003;
inline constexpr int32 eEqualTo = 1004;
inline constexpr int32 eInProgress = 1005;
inline constexpr int32 eTruncated = 1006;
inline constexpr int32 eNeedData = 1007;
}

namespace QvHttpStatus {
// At most 2000, so they count as successes; no range text covers 1100 to 1499, so an unnamed 1207
// is named "unrecognized error code".
inline constexpr int32 eOK = 1200;
inline constexpr int32 eCreated = 1201;
inline constexpr int32 eAccepted = 1202;
inline constexpr int32 eNonAuthoritative = 1203;
inline constexpr int32 eNoContent = 1204;
inline constexpr int32 eResetContent = 1205;
inline constexpr int32 ePartialContent = 1206;
}

namespace QvNetworkStatus {
// Lie inside the 1500 to 1599 block that getCodeName labels "network status code" when unnamed.
inline constexpr int32 eFlushNone = 1500;
inline constexpr int32 eFlushSome = 1501;
inline constexpr int32 eFlushAll = 1502;
}

namespace QvError {
// The success boundary itself: qvSucceeded is code <= 2000, so eNoError succeeds and 2001 is the
// first failure.
inline constexpr int32 eNoError = 2000;
inline constexpr int32 eSomeError = 2001;
inline constexpr int32 eNullPointer = 2002;
inline constexpr int32 eBadHandle = 2003;
inline constexpr int32 eNoMemory = 2004;
inline constexpr int32 eBadParameter = 2005;
inline constexpr int32 eNoAccess = 2006;
inline constexpr int32 eNotInitialized = 2007;
inline constexpr int32 eNotFound = 2008;
inline constexpr int32 eExists = 2009;
inline constexpr int32 eIOError = 2010;
inline constexpr int32 eTooMany = 2011;
inline constexpr int32 eBusy = 2012;
inline constexpr int32 eIncomplete = 2013;
inline constexpr int32 eEnd = 2014;
inline constexpr int32 eDiskFull = 2015;
inline constexpr int32 eBadIndex = 2016;
inline constexpr int32 eBadFormat = 2017;
inline constexpr int32 eNotImplemented = 2018;
inline constexpr int32 eBadStatus = 2019;
inline constexpr int32 eUnexpected = 2020;
inline constexpr int32 ePreconditionFailed = 2021;
inline constexpr int32 eVerifyFailed = 2022;
inline constexpr int32 eRPC = 2023;
inline constexpr int32 eTimeout = 2024;
inline constexpr int32 eBadProtocol = 2025;
inline constexpr int32 eInvalidType = 2026;
// 2027 is skipped; getCodeName answers "unrecognized basic error code" for it.
inline constexpr int32 eUserCanceled = 2028;
inline constexpr int32 eInUse = 2029;
inline constexpr int32 eWriteProtect = 2030;
inline constexpr int32 eNotReady = 2031;
inline constexpr int32 eExpected = 2032;
inline constexpr int32 eTooLong = 2033;
inline constexpr int32 eBadSequence = 2034;
inline constexpr int32 eBadState = 2035;
// Named and above 2000, so qvFailed treats it like any other error.
inline constexpr int32 eErrorCount = 2036;
}

namespace QvThreadError {
// Shares its enumerator name with QvError::eNotInitialized (2007), so the namespace decides which
// value a caller gets.
inline constexpr int32 eNotInitialized = 3000;
inline constexpr int32 eNotRunning = 3001;
inline constexpr int32 eCantJoinCurrent = 3002;
inline constexpr int32 eWaitFailed = 3003;
// 3004 is skipped; it would be named "unrecognized thread error code".
inline constexpr int32 eWaitAbandoned = 3005;
inline constexpr int32 eCanceled = 3006;
inline constexpr int32 eWaitObject = 3007;
}

namespace QvProcessError {
// The process block 3500 to 3999 has no range text, so an unnamed code here, such as 3503, is
// named "unrecognized error code".
inline constexpr int32 eStillRunning = 3500;
inline constexpr int32 eCurrentProcess = 3501;
inline constexpr int32 eSignaled = 3502;
}

namespace QvNetworkError {
// Failures in the 4000 block, labeled "network error code" when unnamed.
inline constexpr int32 eSocketError = 4000;
inline constexpr int32 eUnknownHost = 4001;
inline constexpr int32 eConnectError = 4002;
inline constexpr int32 eSSLError = 4003;
inline constexpr int32 eHTTPError = 4004;
inline constexpr int32 eAuthError = 4005;
}

namespace QvSecurityError {
inline constexpr int32 eBadCertificate = 9000;
inline constexpr int32 eCertificateExpired = 9001;
inline constexpr int32 eBadAlgorithm = 9002;
// 9003 is skipped and falls to "security error code".
inline constexpr int32 eBadKeySize = 9004;
inline constexpr int32 eBadBlockSize = 9005;
inline constexpr int32 eIntegrityFailed = 9006;
inline constexpr int32 eAuthFailed = 9007;
inline constexpr int32 eCertificateNotYetValid = 9008;
inline constexpr int32 eNotYetValid = 9009;
inline constexpr int32 eExpired = 9010;
}

namespace QvWindowsSecurityError {
// Within 10500 to 10999, labeled "windows security error code" when unnamed.
inline constexpr int32 eDenyOnly = 10500;
inline constexpr int32 eDisabled = 10501;
inline constexpr int32 eRestricted = 10502;
inline constexpr int32 eNotAdmin = 10503;
}

namespace QvDeviceError {
// Device failures 12000 to 12011, at the start of the 12000 to 12499 block labeled "device error
// code".
inline constexpr int32 eDeviceError = 12000;
inline constexpr int32 eDeviceShutdown = 12001;
inline constexpr int32 eDeviceNotReady = 12002;
inline constexpr int32 eConnectionRefused = 12003;
inline constexpr int32 eConnectionTimeout = 12004;
inline constexpr int32 eConnectionReset = 12005;
inline constexpr int32 eConnectionExists = 12006;
inline constexpr int32 eConnectionAborted = 12007;
inline constexpr int32 eAddressInUse = 12008;
inline constexpr int32 eAddressUnreachable = 12009;
inline constexpr int32 eLostConnection = 12010;
inline constexpr int32 eUnableToInitialize = 12011;
}

namespace QvCCLError {
// Values skip 12508 to 12510 and 12512 to 12520; those answer "component connection error code".
inline constexpr int32 eNullIpcAdapter = 12500;
inline constexpr int32 eDeadObject = 12501;
inline constexpr int32 eNotRetained = 12502;
inline constexpr int32 eServerException = 12503;
inline constexpr int32 eParamSerializationFailed = 12504;
inline constexpr int32 eParamUnserializationFailed = 12505;
inline constexpr int32 eIpcCallToInprocMethod = 12506;
inline constexpr int32 eMalwareClientAuthenticationFailed = 12507;
inline constexpr int32 eUnexpectedNilResult = 12511;
inline constexpr int32 eCease = 12521;
}

// 13000 plus the HTTP status; 13000 itself stands for an unknown status.
namespace QvHttpError {
// No range text reaches 13000 or above, so an HTTP error without a name here, such as 13306, is
// named "unrecognized error code".
inline constexpr int32 eUnknownStatus = 13000;
inline constexpr int32 eMultipleChoices = 13300;
inline constexpr int32 ePermanentRedirect = 13301;
inline constexpr int32 eFound = 13302;
inline constexpr int32 eResponseRedirect = 13303;
inline constexpr int32 eNotModified = 13304;
inline constexpr int32 eUseProxy = 13305;
inline constexpr int32 eTempRedirect = 13307;
inline constexpr int32 eBadRequest = 13400;
inline constexpr int32 eUnauthorized = 13401;
inline constexpr int32 eForbidden = 13403;
inline constexpr int32 eNotFound = 13404;
inline constexpr int32 eNotAllowed = 13405;
inline constexpr int32 eNotAcceptable = 13406;
inline constexpr int32 eProxyAuthRequired = 13407;
inline constexpr int32 eRequestTimeout = 13408;
inline constexpr int32 eConflict = 13409;
inline constexpr int32 eGone = 13410;
inline constexpr int32 eLengthRequired = 13411;
inline constexpr int32 ePreconditionFailed = 13412;
inline constexpr int32 eRequestTooLarge = 13413;
inline constexpr int32 eRequestUriTooLong = 13414;
inline constexpr int32 eUnsupportedMediaType = 13415;
inline constexpr int32 eRangeNotSatisfiable = 13416;
inline constexpr int32 eExpectationFailed = 13417;
inline constexpr int32 eInternalServerError = 13500;
inline constexpr int32 eNotImplemented = 13501;
inline constexpr int32 eBadGateway = 13502;
inline constexpr int32 eServiceUnavailable = 13503;
inline constexpr int32 eGatewayTimeout = 13504;
inline constexpr int32 eVersionNotSupported = 13505;
}

// Success test used by every caller: codes up to 2000 succeed.
constexpr bool qvSucceeded(int32 code) { return code <= QvError::eNoError; }
// Exact complement of qvSucceeded for every int32, so each code is either success or failure; zero
// and negative codes succeed.
constexpr bool qvFailed(int32 code) { return code > QvError::eNoError; }
