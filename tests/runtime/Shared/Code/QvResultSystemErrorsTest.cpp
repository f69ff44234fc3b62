/*
 * Checks how QvResult turns operating-system failures into its own codes and messages.
 * mapWin32Error, mapHResult and mapErrno collapse many system values onto a few QvError or status
 * codes, and unlisted values become eSomeError. fromWin32Error, fromHResult and fromCrtError
 * combine that mapping with a "Method ... returned ..." line and the system's text.
 * formatWin32Message and win32CallFailed build on the same text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/Shared/Code/QvResult.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::message;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// One system value and the QvResult code it is expected to map to.
struct Mapping
{
    int32 value;
    int32 code;
};

// Reinterprets an unsigned 32-bit pattern as int32, so hex HRESULT literals with the top bit set
// become negative values. For example, 0x80070057u turns into a negative int32 with the same bits.
int32 hresult(std::uint32_t bits)
{
    return static_cast<int32>(bits);
}

// Several Win32 values fold into one code; for instance 2, 3, 126, 127 and 1060 all become
// eNotFound. Values outside the table, such as 1, 2001 and -5, map to eSomeError.
TEST(QvResultSystemErrorsTest, MapWin32Error)
{
    for (const Mapping& m : {
             Mapping{0, QvError::eNoError},
             Mapping{2, QvError::eNotFound}, Mapping{3, QvError::eNotFound},
             Mapping{126, QvError::eNotFound}, Mapping{127, QvError::eNotFound},
             Mapping{1060, QvError::eNotFound},
             Mapping{4, QvError::eTooMany}, Mapping{100, QvError::eTooMany},
             Mapping{152, QvError::eTooMany}, Mapping{214, QvError::eTooMany},
             Mapping{5, QvError::eNoAccess}, Mapping{110, QvError::eNoAccess},
             Mapping{6, QvError::eBadHandle},
             Mapping{8, QvError::eNoMemory}, Mapping{14, QvError::eNoMemory},
             Mapping{19, QvError::eWriteProtect},
             Mapping{21, QvError::eNotReady},
             Mapping{29, QvError::eIOError}, Mapping{30, QvError::eIOError},
             Mapping{1117, QvError::eIOError}, Mapping{1127, QvError::eIOError},
             Mapping{32, QvError::eInUse}, Mapping{33, QvError::eInUse},
             Mapping{39, QvError::eDiskFull}, Mapping{112, QvError::eDiskFull},
             Mapping{54, QvError::eBusy}, Mapping{142, QvError::eBusy}, Mapping{148, QvError::eBusy},
             Mapping{170, QvError::eBusy}, Mapping{231, QvError::eBusy},
             Mapping{80, QvError::eExists}, Mapping{183, QvError::eExists},
             Mapping{1073, QvError::eExists},
             Mapping{87, QvError::eBadParameter},
             Mapping{120, QvError::eNotImplemented},
             Mapping{154, QvError::eTooLong}, Mapping{206, QvError::eTooLong},
             Mapping{1072, QvError::eBadStatus},
             Mapping{2001, QvError::eSomeError}, Mapping{1, QvError::eSomeError},
             Mapping{-5, QvError::eSomeError}}) {
        EXPECT_EQ(QvResult::mapWin32Error(m.value), m.code) << m.value;
    }
}

// Four values map to QvCCLError::eServerException, while the adjacent 0x800706B9 falls through to
// eSomeError. The value 0 gives eNoError and 1 gives QvStatus::eNo, which still counts as success.
TEST(QvResultSystemErrorsTest, MapHResult)
{
    for (const Mapping& m : {
             Mapping{hresult(0x800706BAu), QvCCLError::eServerException},
             Mapping{hresult(0x800706BEu), QvCCLError::eServerException},
             Mapping{hresult(0x800706BFu), QvCCLError::eServerException},
             Mapping{hresult(0x80010108u), QvCCLError::eServerException},
             Mapping{hresult(0x800706B9u), QvError::eSomeError},
             Mapping{0, QvError::eNoError},
             Mapping{1, QvStatus::eNo},
             Mapping{hresult(0x80004001u), QvError::eNotImplemented},
             Mapping{hresult(0x80004002u), QvError::eNotFound},
             Mapping{hresult(0x80004003u), QvError::eNullPointer},
             Mapping{hresult(0x80004004u), QvError::eUserCanceled},
             Mapping{hresult(0x8000FFFFu), QvError::eUnexpected},
             Mapping{hresult(0x8002000Bu), QvError::eBadIndex},
             Mapping{hresult(0x80070005u), QvError::eNoAccess},
             Mapping{hresult(0x80070006u), QvError::eBadHandle},
             Mapping{hresult(0x8007000Eu), QvError::eNoMemory},
             Mapping{hresult(0x80070057u), QvError::eBadParameter},
             Mapping{2001, QvError::eSomeError}}) {
        // std::hex prints a failing HRESULT in the hex form used in the table.
        EXPECT_EQ(QvResult::mapHResult(m.value), m.code) << std::hex << m.value;
    }
}

// The numbers follow the Windows C run-time errno values named in the test. 80 maps to
// QvStatus::eTruncated, a success status. Unlisted values such as 36 and 2001 map to eSomeError.
TEST(QvResultSystemErrorsTest, MapErrnoUsesTheWindowsRunTimeNumbers)
{
    for (const Mapping& m : {
             Mapping{0, QvError::eNoError},
             Mapping{1, QvError::eNoAccess}, Mapping{13, QvError::eNoAccess},
             Mapping{30, QvError::eNoAccess},
             Mapping{2, QvError::eNotFound}, Mapping{3, QvError::eNotFound},
             Mapping{6, QvError::eNotFound},
             Mapping{5, QvError::eIOError},
             Mapping{9, QvError::eBadHandle},
             Mapping{12, QvError::eNoMemory},
             Mapping{16, QvError::eBusy},
             Mapping{17, QvError::eExists},
             Mapping{22, QvError::eBadParameter},
             Mapping{23, QvError::eTooMany}, Mapping{24, QvError::eTooMany},
             Mapping{31, QvError::eTooMany},
             Mapping{28, QvError::eDiskFull},
             Mapping{34, QvError::eBadIndex},
             Mapping{38, QvError::eTooLong},
             Mapping{42, QvError::eBadSequence},
             Mapping{80, QvStatus::eTruncated},
             Mapping{2001, QvError::eSomeError}, Mapping{36, QvError::eSomeError}}) {
        EXPECT_EQ(QvResult::mapErrno(m.value), m.code) << m.value;
    }
}

// The code comes from mapWin32Error. The message is the method line followed directly by the
// system text. A null method prints as "<Unknown>".
TEST(QvResultSystemErrorsTest, FromWin32ErrorPutsMethodAndSystemTextFirst)
{
    const QvResult denied = QvResult::fromWin32Error(u"RegOpenKeyExW", 5);
    EXPECT_EQ(denied.getCode(), QvError::eNoAccess);
    EXPECT_EQ(message(denied), "Method \"RegOpenKeyExW\" returned Win32 error [5]. Access is denied.");

    // Error 0 still yields the method line, and its code is eNoError.
    const QvResult success = QvResult::fromWin32Error(nullptr, 0);
    EXPECT_EQ(success.getCode(), QvError::eNoError);
    EXPECT_THAT(message(success), StartsWith("Method \"<Unknown>\" returned Win32 error [0]. "));

    // No system text: the method line alone.
    EXPECT_EQ(message(QvResult::fromWin32Error(u"Call", 2001)),
              "Method \"Call\" returned Win32 error [2001]. ");
}

// A negative value given to fromWin32Error is handled as an HRESULT. It gives the same message as
// fromHResult, with the value in uppercase hex behind a "0X" prefix.
TEST(QvResultSystemErrorsTest, NegativeWin32ErrorsAreHResults)
{
    const QvResult viaWin32 = QvResult::fromWin32Error(u"CoCreateInstance", hresult(0x80070057u));
    const QvResult viaHResult = QvResult::fromHResult(u"CoCreateInstance", hresult(0x80070057u));
    EXPECT_EQ(viaWin32.getCode(), QvError::eBadParameter);
    EXPECT_EQ(message(viaWin32), message(viaHResult));
    EXPECT_EQ(message(viaHResult),
              "Method \"CoCreateInstance\" returned HRESULT [0X80070057]. A parameter is not valid.");
    EXPECT_THAT(message(QvResult::fromHResult(nullptr, hresult(0x80004005u))),
                StartsWith("Method \"<Unknown>\" returned HRESULT [0X80004005]. "));
}

// CRT messages say "CRT error" and carry the run-time's text without a final period. Unlike the
// Win32 and HRESULT paths, a null method prints as empty quotes rather than "<Unknown>".
TEST(QvResultSystemErrorsTest, FromCrtError)
{
    const QvResult missing = QvResult::fromCrtError(u"_wfopen", 2);
    EXPECT_EQ(missing.getCode(), QvError::eNotFound);
    EXPECT_EQ(message(missing), "Method \"_wfopen\" returned CRT error [2]. No such file or directory");
    EXPECT_EQ(message(QvResult::fromCrtError(nullptr, 38)),
              "Method \"\" returned CRT error [38]. File name too long");
}

// The system text is placed in front of the existing message with no separator. Codes with no
// system text, such as 2102 and 99999, leave the message unchanged.
TEST(QvResultSystemErrorsTest, FormatWin32MessageKeepsTheFirstLineInFront)
{
    QvResult result(QvError::eSomeError, u"context");
    QvResult::formatWin32Message(112, result);
    EXPECT_EQ(message(result), "There is not enough space on the disk.context");

    QvResult unknown(QvError::eSomeError, u"context");
    QvResult::formatWin32Message(2102, unknown);
    QvResult::formatWin32Message(99999, unknown);
    EXPECT_EQ(message(unknown), "context");
}

// The code given by the caller, eWaitFailed, replaces the mapped code. A "\n\tError returned to"
// line then records the calling function and the lowercased file name with its line.
TEST(QvResultSystemErrorsTest, Win32CallFailedReplacesTheCodeAndAddsTheCaller)
{
    const QvResult result = QvResult::win32CallFailed(
        6, QvThreadError::eWaitFailed, u"::SetThreadPriority( _handle, nPriority )", QV_LOCATION);
    EXPECT_EQ(result.getCode(), QvThreadError::eWaitFailed);
    EXPECT_THAT(message(result),
                MatchesRegex("Method \"::SetThreadPriority\\( _handle, nPriority \\)\" returned "
                             "Win32 error \\[6\\]\\. The handle is not valid\\.\n\tError returned to "
                             "TestBody, qvresultsystemerrorstest\\.cpp:[0-9]+"));
}

// The method line is cut to 255 characters before the system text is added. With 400 'm', the text
// keeps "Method \"" (8 characters) plus 247 m's. The closing quote and error number are dropped,
// and the text then runs straight into "Access is denied.".
TEST(QvResultSystemErrorsTest, LongMethodTextsAreCutTo255Characters)
{
    const std::u16string method(400, u'm');
    const QvResult result = QvResult::fromWin32Error(method.c_str(), 5);
    const std::string text = message(result);
    EXPECT_EQ(text.size(), 255u + std::string("Access is denied.").size());
    EXPECT_THAT(text, ::testing::EndsWith("mmAccess is denied."));
}

} // namespace
