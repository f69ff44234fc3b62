#pragma once
// InetNtopW/InetPtonW: IPv4 and IPv6 addresses to and from their texts, over
// inet_ntop/inet_pton. IPv6 texts are compressed ("::1", "64:ff9b::c000:221").

#include <cstddef>

namespace platform::net {

// Size in wide characters, terminator included, that holds any address text.
inline constexpr std::size_t kAddressTextCapacity = 46;

// Writes the text of address (4 bytes for kAfInet, 16 for kAfInet6) into buffer of
// bufferChars wide characters with a terminating 0. Returns buffer, or nullptr with the
// last error WSAEAFNOSUPPORT (10047) for another family, or ERROR_INVALID_PARAMETER (87)
// for a null address or buffer or a buffer too small for the text.
const char16_t* inetNtopW(int family, const void* address, char16_t* buffer, std::size_t bufferChars);

// Parses text as an address of family into address (4 or 16 bytes, network order).
// 1 on success; 0 when text is not a valid address of that family (dotted decimal for
// IPv4, the usual forms for IPv6); -1 with the last error WSAEAFNOSUPPORT for another
// family or WSAEFAULT (10014) for a null pointer.
int inetPtonW(int family, const char16_t* text, void* address);

}  // namespace platform::net
