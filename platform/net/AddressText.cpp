/*
 * Converts between UTF-16 address texts and binary addresses. The text is narrowed or widened as
 * ASCII, and the work is done by inet_ntop or inet_pton. Failures are reported through the WinSock
 * last error.
 */
#include "platform/net/AddressText.h"

#include <arpa/inet.h>

#include <string>

#include "platform/net/NativeSocketAddress.h"
#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"
#include "platform/net/WinSockTypes.h"

namespace platform::net {

const char16_t* inetNtopW(int family, const void* address, char16_t* buffer, std::size_t bufferChars) {
  const int nativeFamily = nativeFamilyFromWinSock(family);
  if (nativeFamily != AF_INET && nativeFamily != AF_INET6) {
    failWithCode(kWsaEAfNoSupport);
    return nullptr;
  }
  // INET6_ADDRSTRLEN holds the longest IPv4 or IPv6 text with its NUL.
  char text[INET6_ADDRSTRLEN] = {};
  if (address == nullptr || buffer == nullptr || ::inet_ntop(nativeFamily, address, text, sizeof text) == nullptr) {
    failWithCode(kWsaInvalidParameter);
    return nullptr;
  }
  const std::string narrow(text);
  // One more place is needed for the terminator: "::1" needs bufferChars of at least 4.
  if (narrow.size() + 1 > bufferChars) {
    failWithCode(kWsaInvalidParameter);
    return nullptr;
  }
  // Address texts are plain ASCII.
  for (std::size_t i = 0; i < narrow.size(); ++i) {
    // Each byte is widened by value, through unsigned char so it never sign-extends.
    buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(narrow[i]));
  }
  buffer[narrow.size()] = u'\0';
  return buffer;
}

int inetPtonW(int family, const char16_t* text, void* address) {
  const int nativeFamily = nativeFamilyFromWinSock(family);
  if (nativeFamily != AF_INET && nativeFamily != AF_INET6) {
    return failWithCode(kWsaEAfNoSupport);
  }
  if (text == nullptr || address == nullptr) {
    return failWithCode(kWsaEFault);
  }
  std::string narrow;
  for (const char16_t* c = text; *c != u'\0'; ++c) {
    // No address text is longer than this, and none holds a character beyond ASCII.
    if (*c > 0x7F || narrow.size() >= kAddressTextCapacity) {
      return 0;
    }
    narrow.push_back(static_cast<char>(*c));
  }
  // inet_pton fails with -1 only for an unknown family, already ruled out above; anything but 1
  // becomes 0.
  return ::inet_pton(nativeFamily, narrow.c_str(), address) == 1 ? 1 : 0;
}

}  // namespace platform::net
