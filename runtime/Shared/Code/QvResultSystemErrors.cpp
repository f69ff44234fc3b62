// Results for operating-system failures: Win32 errors, HRESULTs and C run-time error
// numbers, with their mapping to result codes and the system's message texts.

#include <cstdarg>

#include "platform/text/CrtErrorText.h"
#include "platform/text/SystemMessages.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace {

// The text put in front of a system message is cut to fit this buffer.
constexpr uint32 kPrefixBufferSize = 256;

void formatPrefix(QvChar (&buffer)[kPrefixBufferSize], const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    uint32 length = 0;
    QvCRTStrings::formatBounded(buffer, kPrefixBufferSize, -1, format, args, &length);
    va_end(args);
}

// The first line of a system text: cut at the first carriage return, then at the
// first line feed.
std::size_t firstLineLength(const std::u16string& text)
{
    std::size_t length = text.find(u'\r');
    if (length == std::u16string::npos) length = text.size();
    const std::size_t lineFeed = text.find(u'\n');
    return lineFeed < length ? lineFeed : length;
}

constexpr uint32 kFacilityRpc = 1;
constexpr uint32 kFacilityWin32 = 7;

} // namespace

void QvResult::formatWin32Message(uint32 messageId, QvResult& result)
{
    // One table serves the system messages and the network-management messages
    // (2100-2999) that Windows keeps in a separate module.
    const std::u16string text = platform::text::systemMessageText(messageId);
    const std::size_t length = firstLineLength(text);
    if (length == 0) return;
    // Longer than a message may be: dropped, the message stays as it was.
    if (length > QvCompactString::kMaxLength) return;
    result._message.prepend(text.data(), static_cast<uint32>(length));
}

QvResult QvResult::fromWin32Error(const QvChar* method, int32 error)
{
    if (error < 0) return fromHResult(method, error);
    QvResult result(mapWin32Error(error));
    formatWin32Message(static_cast<uint32>(error), result);
    QvChar prefix[kPrefixBufferSize];
    formatPrefix(prefix, u"Method \"%s\" returned Win32 error [%d]. ",
                 method != nullptr ? method : u"<Unknown>", error);
    result._message.prepend(prefix);
    return result;
}

QvResult QvResult::fromHResult(const QvChar* method, int32 hresult)
{
    QvResult result(mapHResult(hresult));
    formatWin32Message(static_cast<uint32>(hresult), result);
    QvChar prefix[kPrefixBufferSize];
    formatPrefix(prefix, u"Method \"%s\" returned HRESULT [%#X]. ",
                 method != nullptr ? method : u"<Unknown>", static_cast<uint32>(hresult));
    result._message.prepend(prefix);
    return result;
}

QvResult QvResult::fromCrtError(const QvChar* method, int32 errorNumber)
{
    QvResult result(mapErrno(errorNumber));
    const std::u16string text = platform::text::crtErrorText(errorNumber);
    result._message.assign(text.c_str());
    QvChar prefix[kPrefixBufferSize];
    formatPrefix(prefix, u"Method \"%s\" returned CRT error [%d]. ",
                 method != nullptr ? method : u"", errorNumber);
    result._message.prepend(prefix);
    return result;
}

int32 QvResult::mapWin32Error(int32 error)
{
    switch (error) {
    case 0: return QvError::eNoError;
    case 2: case 3: case 126: case 127: case 1060: return QvError::eNotFound;
    case 4: case 100: case 152: case 214: return QvError::eTooMany;
    case 5: case 110: return QvError::eNoAccess;
    case 6: return QvError::eBadHandle;
    case 8: case 14: return QvError::eNoMemory;
    case 19: return QvError::eWriteProtect;
    case 21: return QvError::eNotReady;
    case 29: case 30: case 1117: case 1127: return QvError::eIOError;
    case 32: case 33: return QvError::eInUse;
    case 39: case 112: return QvError::eDiskFull;
    case 54: case 142: case 148: case 170: case 231: return QvError::eBusy;
    case 80: case 183: case 1073: return QvError::eExists;
    case 87: return QvError::eBadParameter;
    case 120: return QvError::eNotImplemented;
    case 154: case 206: return QvError::eTooLong;
    case 1072: return QvError::eBadStatus;
    default: return QvError::eSomeError;
    }
}

int32 QvResult::mapHResult(int32 hresult)
{
    const uint32 value = static_cast<uint32>(hresult);
    const uint32 facility = (value >> 16) & 0x1FFFu;
    const uint32 low = value & 0xFFFFu;
    // RPC_S_SERVER_UNAVAILABLE, RPC_S_CALL_FAILED, RPC_S_CALL_FAILED_DNE
    if (facility == kFacilityRpc ||
        (facility == kFacilityWin32 && (low == 1722 || low == 1726 || low == 1727)))
        return QvCCLError::eServerException;

    switch (value) {
    case 0x00000000u: return QvError::eNoError;          // S_OK
    case 0x00000001u: return QvStatus::eNo;              // S_FALSE
    case 0x80004001u: return QvError::eNotImplemented;   // E_NOTIMPL
    case 0x80004002u: return QvError::eNotFound;         // E_NOINTERFACE
    case 0x80004003u: return QvError::eNullPointer;      // E_POINTER
    case 0x80004004u: return QvError::eUserCanceled;     // E_ABORT
    case 0x8000FFFFu: return QvError::eUnexpected;       // E_UNEXPECTED
    case 0x8002000Bu: return QvError::eBadIndex;         // DISP_E_BADINDEX
    case 0x80070005u: return QvError::eNoAccess;         // E_ACCESSDENIED
    case 0x80070006u: return QvError::eBadHandle;        // E_HANDLE
    case 0x8007000Eu: return QvError::eNoMemory;         // E_OUTOFMEMORY
    case 0x80070057u: return QvError::eBadParameter;     // E_INVALIDARG
    default: return QvError::eSomeError;
    }
}

int32 QvResult::mapErrno(int32 errorNumber)
{
    // The Windows run-time's numbering, whatever the platform's errno values are.
    switch (errorNumber) {
    case 0: return QvError::eNoError;
    case 1: case 13: case 30: return QvError::eNoAccess;      // EPERM EACCES EROFS
    case 2: case 3: case 6: return QvError::eNotFound;        // ENOENT ESRCH ENXIO
    case 5: return QvError::eIOError;                         // EIO
    case 9: return QvError::eBadHandle;                       // EBADF
    case 12: return QvError::eNoMemory;                       // ENOMEM
    case 16: return QvError::eBusy;                           // EBUSY
    case 17: return QvError::eExists;                         // EEXIST
    case 22: return QvError::eBadParameter;                   // EINVAL
    case 23: case 24: case 31: return QvError::eTooMany;      // ENFILE EMFILE EMLINK
    case 28: return QvError::eDiskFull;                       // ENOSPC
    case 34: return QvError::eBadIndex;                       // ERANGE
    case 38: return QvError::eTooLong;                        // ENAMETOOLONG
    case 42: return QvError::eBadSequence;                    // EILSEQ
    case 80: return QvStatus::eTruncated;                     // STRUNCATE
    default: return QvError::eSomeError;
    }
}
