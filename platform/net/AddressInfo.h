#pragma once
// getaddrinfo()/getnameinfo() answering as WinSock does: 0 or a WinSock code (also
// stored as the last error), families 2 and 23, Windows flag values. The system
// resolver sits behind a replaceable lookup so tests never depend on DNS.

#include <functional>
#include <string>
#include <vector>

#include "platform/net/SocketAddress.h"
#include "platform/net/WinSockTypes.h"

namespace platform::net {

struct AddrInfoHints {
  int flags = 0;             // kAiPassive | kAiCanonName | kAiNumericHost | kAiNumericServ
  int family = kAfUnspec;    // kAfUnspec, kAfInet or kAfInet6
  int socketType = 0;        // 0, kSockStream or kSockDgram
  int protocol = 0;          // 0, kIpProtoTcp or kIpProtoUdp
};

struct AddrInfoEntry {
  int flags = 0;
  int family = kAfUnspec;
  int socketType = 0;
  int protocol = 0;
  int addressLength = 0;     // the Windows length: 16 for IPv4, 28 for IPv6
  std::string canonicalName; // only on the first entry, with kAiCanonName
  SocketAddress address;
};

// getaddrinfo(): 0 and the addresses in the resolver's order, or a WinSock code:
// WSAHOST_NOT_FOUND (11001) for a name that does not resolve (also a non-numeric text
// with kAiNumericHost), WSATRY_AGAIN (11002) for a temporary failure, WSANO_RECOVERY
// (11003), WSA_NOT_ENOUGH_MEMORY (8), WSAEAFNOSUPPORT (10047) for another family,
// WSAESOCKTNOSUPPORT (10044) for another socket type, WSATYPE_NOT_FOUND (10109) for an
// unknown service, WSAEINVAL (10022) for unknown flags.
// As on Windows, hints with socket type 0 and protocol 0 (or no hints) give one entry
// per address with socket type 0, where glibc would repeat each address per type.
// Requests with kAiNumericHost are parsed on the spot and never reach the lookup.
int getAddrInfo(const char* node, const char* service, const AddrInfoHints* hints,
                std::vector<AddrInfoEntry>& results);

// The resolver behind getAddrInfo: fills results and answers 0, or answers a Linux
// EAI_* code from <netdb.h> (with errno set for EAI_SYSTEM), which getAddrInfo turns
// into the WinSock code. The default is the system's getaddrinfo().
using AddrInfoLookup = std::function<int(const char* node, const char* service, const AddrInfoHints* hints,
                                         std::vector<AddrInfoEntry>& results)>;

// Puts a lookup in place of the resolver for the whole process while it lives (tests),
// then restores the one before. Lookups run on any thread, so the replacement must be
// callable from any thread.
class ScopedAddrInfoLookup {
 public:
  explicit ScopedAddrInfoLookup(AddrInfoLookup lookup);
  ~ScopedAddrInfoLookup();
  ScopedAddrInfoLookup(const ScopedAddrInfoLookup&) = delete;
  ScopedAddrInfoLookup& operator=(const ScopedAddrInfoLookup&) = delete;

 private:
  AddrInfoLookup _previous;
};

// The system resolver: glibc's getaddrinfo() with the Windows values translated.
int systemAddrInfoLookup(const char* node, const char* service, const AddrInfoHints* hints,
                         std::vector<AddrInfoEntry>& results);

// getnameinfo(): the host text and/or service text of an address (either out pointer may
// be null). flags: kNiNoFqdn, kNiNumericHost, kNiNameReqd, kNiNumericServ, kNiDgram.
// 0, or a WinSock code: WSAEAFNOSUPPORT for an address that is neither family 2 nor 23,
// WSAEINVAL for unknown flags, WSAHOST_NOT_FOUND when kNiNameReqd finds no name.
int getNameInfo(const SocketAddress& address, std::string* host, std::string* service, int flags);

}  // namespace platform::net
