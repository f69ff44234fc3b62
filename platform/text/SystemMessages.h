#pragma once
// The system's message texts for Win32 errors and HRESULTs (the message tables that
// FormatMessageW reads on Windows, including the network-message module). No message
// file is read here: a small table of our own holds English texts for the errors and
// HRESULTs that the runtime maps to its own codes; every other id has no text.

#include <cstdint>
#include <string>

namespace platform::text {

// The text for a message id, ending in "\r\n" as system message texts do, or an empty
// text when the table has none. An HRESULT of the Win32 facility (0x8007xxxx) has the
// text of its Win32 error. Success HRESULTs share their ids with Win32 errors (0, 1).
std::u16string systemMessageText(std::uint32_t messageId);

} // namespace platform::text
