/*
 * Makes random version-4 GUIDs: uuidCreate fills a Guid from getrandom and sets the version and
 * variant bits, and guidToString writes the fields as lower-case hexadecimal.
 */
#include "platform/guid/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::guid {

namespace {

void appendHex(std::u16string& text, std::uint32_t value, int digits)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    // Emits nibbles from the most significant down, so 0x4BCD with 4 digits gives "4bcd"; bits
    // above the requested digits are ignored.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text.push_back(kDigits[(value >> shift) & 0xF]);
    }
}

}  // namespace

std::uint32_t uuidCreate(Guid& guid)
{
    std::uint8_t bytes[16];
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the loop keeps filling until all 16 are in,
    // and it retries after EINTR.
    while (filled < sizeof bytes) {
        ssize_t count = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Returns before guid is assigned, so a failed call leaves the caller's GUID
            // untouched.
            return win32::win32ErrorFromErrno(errno);
        }
        filled += static_cast<std::size_t>(count);
    }
    Guid made;
    // The bytes are copied in host byte order; they are random anyway.
    std::memcpy(&made.data1, bytes, 4);
    std::memcpy(&made.data2, bytes + 4, 2);
    std::memcpy(&made.data3, bytes + 6, 2);
    std::memcpy(made.data4.data(), bytes + 8, 8);
    // data3 0xABCD becomes 0x4BCD (version 4), and data4[0] 0xFF becomes 0xBF (top bits 10).
    made.data3 = static_cast<std::uint16_t>((made.data3 & 0x0FFF) | 0x4000);
    made.data4[0] = static_cast<std::uint8_t>((made.data4[0] & 0x3F) | 0x80);
    guid = made;
    return kRpcSOk;
}

std::u16string guidToString(const Guid& guid)
{
    std::u16string text;
    // 32 hexadecimal digits and 4 dashes.
    text.reserve(36);
    appendHex(text, guid.data1, 8);
    text.push_back(u'-');
    appendHex(text, guid.data2, 4);
    text.push_back(u'-');
    appendHex(text, guid.data3, 4);
    text.push_back(u'-');
    appendHex(text, guid.data4[0], 2);
    appendHex(text, guid.data4[1], 2);
    text.push_back(u'-');
    for (std::size_t index = 2; index < guid.data4.size(); ++index) {
        appendHex(text, guid.data4[index], 2);
    }
    return text;
}

}  // namespace platform::guid
