/*
 * Translates WinSock-style address lookups to glibc. getAddrInfo picks a lookup: the process-wide
 * replacement set by ScopedAddrInfoLookup, or systemAddrInfoLookup. systemAddrInfoLookup maps the
 * Windows flags, family and socket type to native values, calls getaddrinfo and converts each
 * result. A lookup answers an EAI code, which getAddrInfo turns into a WinSock code and stores as
 * the last error. getNameInfo maps the address and flags the same way around getnameinfo. gLookup
 * is shared by every thread and read or replaced only under gLookupMutex.
 */
#include "platform/net/AddressInfo.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/net/NativeSocketAddress.h"
#include "platform/net/WinSockErrorMap.h"
#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"

namespace platform::net {
namespace {

std::mutex gLookupMutex;
AddrInfoLookup gLookup;  // empty: the system resolver

AddrInfoLookup currentLookup() {
  std::lock_guard lock(gLookupMutex);
  // Answers a copy, so a lookup already running keeps its function even when a
  // ScopedAddrInfoLookup ends meanwhile.
  return gLookup ? gLookup : AddrInfoLookup(systemAddrInfoLookup);
}

struct FlagPair {
  int windows;
  int native;
};

constexpr FlagPair kAddrInfoFlags[] = {
    {kAiPassive, AI_PASSIVE},
    {kAiCanonName, AI_CANONNAME},
    {kAiNumericHost, AI_NUMERICHOST},
    {kAiNumericServ, AI_NUMERICSERV},
};

constexpr FlagPair kNameInfoFlags[] = {
    {kNiNoFqdn, NI_NOFQDN},
    {kNiNumericHost, NI_NUMERICHOST},
    {kNiNameReqd, NI_NAMEREQD},
    {kNiNumericServ, NI_NUMERICSERV},
    {kNiDgram, NI_DGRAM},
};

// The native flags, or -1 when windowsFlags holds a bit without a counterpart.
template <std::size_t N>
int nativeFlags(int windowsFlags, const FlagPair (&pairs)[N]) {
  // Each known bit is moved into native and cleared from windowsFlags; any bit still left after
  // the loop has no native counterpart.
  int native = 0;
  for (const FlagPair& pair : pairs) {
    if ((windowsFlags & pair.windows) != 0) {
      native |= pair.native;
      windowsFlags &= ~pair.windows;
    }
  }
  return windowsFlags == 0 ? native : -1;
}

// getaddrinfo()/getnameinfo() hand their WinSock code back and keep it as the last error.
int answerWith(int code) {
  // Stores the code as the thread's WinSock last error before handing it back.
  wsaSetLastError(code);
  return code;
}

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

int getAddrInfo(const char* node, const char* service, const AddrInfoHints* hints,
                std::vector<AddrInfoEntry>& results) {
  results.clear();
  // Numeric texts are parsed, not looked up: nothing replaces that.
  const bool numericHost = hints != nullptr && (hints->flags & kAiNumericHost) != 0;
  const AddrInfoLookup lookup = numericHost ? AddrInfoLookup(systemAddrInfoLookup) : currentLookup();
  // Cleared so that an EAI_SYSTEM answer maps from the errno the lookup set, not a stale one.
  errno = 0;
  const int eaiCode = lookup(node, service, hints, results);
  if (eaiCode == 0) {
    return 0;
  }
  // Drops partial results on failure, even ones a replacement lookup pushed before failing.
  results.clear();
  return answerWith(winSockErrorFromAddrInfoError(eaiCode, errno));
}

ScopedAddrInfoLookup::ScopedAddrInfoLookup(AddrInfoLookup lookup) {
  std::lock_guard lock(gLookupMutex);
  // Saves the lookup in place, so nested scopes restore in reverse order.
  _previous = std::move(gLookup);
  gLookup = std::move(lookup);
}

ScopedAddrInfoLookup::~ScopedAddrInfoLookup() {
  std::lock_guard lock(gLookupMutex);
  gLookup = std::move(_previous);
}

int systemAddrInfoLookup(const char* node, const char* service, const AddrInfoHints* hints,
                         std::vector<AddrInfoEntry>& results) {
  // No hints act as all zero: no flags, any family, any type and protocol.
  const AddrInfoHints request = hints != nullptr ? *hints : AddrInfoHints{};
  addrinfo native{};
  native.ai_flags = nativeFlags(request.flags, kAddrInfoFlags);
  if (native.ai_flags < 0) {
    return EAI_BADFLAGS;
  }
  // A negative answer means the WinSock family has no native counterpart.
  native.ai_family = nativeFamilyFromWinSock(request.family);
  if (native.ai_family < 0) {
    return EAI_FAMILY;
  }
  switch (request.socketType) {
    case 0: native.ai_socktype = 0; break;
    case kSockStream: native.ai_socktype = SOCK_STREAM; break;
    case kSockDgram: native.ai_socktype = SOCK_DGRAM; break;
    default: return EAI_SOCKTYPE;
  }
  native.ai_protocol = request.protocol;
  // glibc answers "any type" with one entry per type and address; Windows with one
  // entry per address. Asking for streams only gives each address once.
  const bool anyType = request.socketType == 0 && request.protocol == 0;
  if (anyType) {
    native.ai_socktype = SOCK_STREAM;
  }

  addrinfo* list = nullptr;
  const int eaiCode = ::getaddrinfo(node, service, &native, &list);
  if (eaiCode != 0) {
    return eaiCode;
  }
  // Frees the glibc list on every way out of the loop, including an exception from push_back.
  const std::unique_ptr<addrinfo, AddrInfoDeleter> owner(list);
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    AddrInfoEntry converted;
    // An entry whose address cannot be converted is skipped, and the call still succeeds.
    if (!fromNativeAddress(entry->ai_addr, entry->ai_addrlen, converted.address)) {
      continue;
    }
    // Each entry repeats the request's flags.
    converted.flags = request.flags;
    converted.family = converted.address.family();
    // For an any-type request, entries report type and protocol 0 although glibc was asked for
    // streams; otherwise datagrams map to kSockDgram and every other type to kSockStream.
    converted.socketType = anyType ? 0 : (entry->ai_socktype == SOCK_DGRAM ? kSockDgram : kSockStream);
    converted.protocol = anyType ? 0 : entry->ai_protocol;
    converted.addressLength = converted.address.length();
    if (entry->ai_canonname != nullptr) {
      converted.canonicalName = entry->ai_canonname;
    }
    results.push_back(std::move(converted));
  }
  return 0;
}

int getNameInfo(const SocketAddress& address, std::string* host, std::string* service, int flags) {
  NativeSocketAddress native;
  if (!toNativeAddress(address, native)) {
    return answerWith(kWsaEAfNoSupport);
  }
  const int nativeFlagBits = nativeFlags(flags, kNameInfoFlags);
  if (nativeFlagBits < 0) {
    return answerWith(kWsaEInval);
  }
  // For a null out pointer, a null buffer of length 0 is passed, so glibc skips that part.
  char hostBuffer[NI_MAXHOST] = {};
  char serviceBuffer[NI_MAXSERV] = {};
  errno = 0;
  const int eaiCode =
      ::getnameinfo(native.get(), native.length, host != nullptr ? hostBuffer : nullptr,
                    host != nullptr ? sizeof hostBuffer : 0, service != nullptr ? serviceBuffer : nullptr,
                    service != nullptr ? sizeof serviceBuffer : 0, nativeFlagBits);
  if (eaiCode != 0) {
    return answerWith(winSockErrorFromAddrInfoError(eaiCode, errno));
  }
  // Nothing is written to the out texts on failure.
  if (host != nullptr) {
    *host = hostBuffer;
  }
  if (service != nullptr) {
    *service = serviceBuffer;
  }
  return 0;
}

}  // namespace platform::net
