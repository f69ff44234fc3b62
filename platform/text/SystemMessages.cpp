/*
 * Looks up an English message text by numeric id with a binary search over one constant table
 * sorted by id. Failure HRESULTs of the Win32 facility are first reduced to their low 16 bits, so
 * they share the Win32 entries; any other id is searched as given. A hit is copied into a new
 * string with "\r\n" appended, and a miss gives an empty string.
 */
#include "platform/text/SystemMessages.h"

#include <algorithm>
#include <array>

namespace platform::text {
namespace {

// One table row: the id and a static, zero-terminated UTF-16 text.
struct MessageEntry
{
    std::uint32_t id;
    const char16_t* text;
};

// Sorted by id for the binary search below.
constexpr std::array kMessages{
    MessageEntry{0, u"The operation completed successfully."},
    MessageEntry{1, u"The function is not valid."},
    MessageEntry{2, u"The file was not found."},
    MessageEntry{3, u"The path was not found."},
    MessageEntry{4, u"Too many files are open."},
    MessageEntry{5, u"Access is denied."},
    MessageEntry{6, u"The handle is not valid."},
    MessageEntry{8, u"Not enough memory is available for this operation."},
    MessageEntry{14, u"There is not enough storage to complete this operation."},
    MessageEntry{19, u"The medium is write-protected."},
    MessageEntry{21, u"The device is not ready."},
    MessageEntry{29, u"The device cannot be written to."},
    MessageEntry{30, u"The device cannot be read from."},
    MessageEntry{32, u"The file is in use by another process."},
    MessageEntry{33, u"A part of the file is locked by another process."},
    MessageEntry{39, u"The disk is full."},
    MessageEntry{54, u"The network is busy."},
    MessageEntry{80, u"The file already exists."},
    MessageEntry{87, u"A parameter is not valid."},
    MessageEntry{100, u"No more semaphores can be created."},
    MessageEntry{110, u"The device or file could not be opened."},
    MessageEntry{112, u"There is not enough space on the disk."},
    MessageEntry{120, u"This function is not supported on this system."},
    MessageEntry{126, u"The module was not found."},
    MessageEntry{127, u"The procedure was not found."},
    MessageEntry{142, u"The drive is busy."},
    MessageEntry{148, u"The path cannot be used at this time."},
    MessageEntry{152, u"Too many wait operations are pending."},
    MessageEntry{154, u"The volume label is too long."},
    MessageEntry{170, u"The resource is in use."},
    MessageEntry{183, u"The object already exists."},
    MessageEntry{206, u"The file name or extension is too long."},
    MessageEntry{214, u"Too many modules are loaded."},
    MessageEntry{231, u"All pipe instances are busy."},
    MessageEntry{1060, u"The service does not exist."},
    MessageEntry{1072, u"The service is marked for deletion."},
    MessageEntry{1073, u"The service already exists."},
    MessageEntry{1117, u"An I/O device error occurred."},
    MessageEntry{1127, u"A disk operation failed."},
    MessageEntry{1722, u"The RPC server is unavailable."},
    MessageEntry{1726, u"The remote procedure call failed."},
    MessageEntry{1727, u"The remote procedure call failed and did not run."},
    MessageEntry{0x80004001u, u"Not implemented."},
    MessageEntry{0x80004002u, u"The interface is not supported."},
    MessageEntry{0x80004003u, u"A pointer is not valid."},
    MessageEntry{0x80004004u, u"The operation was aborted."},
    MessageEntry{0x8000FFFFu, u"An unexpected failure occurred."},
    MessageEntry{0x8002000Bu, u"The index is out of range."},
};

// The mask keeps the severity and facility half of an id; a Win32-facility failure HRESULT has
// exactly 0x8007 in that half.
constexpr std::uint32_t kWin32FacilityMask = 0xFFFF0000u;
constexpr std::uint32_t kWin32FacilityFailure = 0x80070000u;

} // namespace

std::u16string systemMessageText(std::uint32_t messageId)
{
    // 0x80070005 becomes 5 and yields "Access is denied."; 0x80070000 becomes 0 and yields the
    // success text. Other HRESULTs, such as 0x80004001, keep their full value.
    if ((messageId & kWin32FacilityMask) == kWin32FacilityFailure) messageId &= 0xFFFFu;
    // lower_bound relies on ascending ids, so an entry added out of order makes some lookups miss.
    // Ids compare as unsigned, which is why the 0x8000xxxx HRESULTs sort after 1727.
    const auto found = std::lower_bound(
        kMessages.begin(), kMessages.end(), messageId,
        [](const MessageEntry& entry, std::uint32_t id) { return entry.id < id; });
    // lower_bound gives the first id not below the target; an unequal id, or the end, means the
    // table has no text.
    if (found == kMessages.end() || found->id != messageId) return {};
    return std::u16string(found->text) + u"\r\n";
}

} // namespace platform::text
