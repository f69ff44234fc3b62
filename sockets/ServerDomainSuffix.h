#pragma once
// The DNS domain of the meeting service's servers, with its leading dot. The
// library configuration hands it out to build server names for bare addresses,
// and the TLS layer checks presented certificate names against it when a
// connection has no expected host name.

namespace sockets {

inline constexpr char kServerDomainSuffix[] = ".morvane.net";
inline constexpr char16_t kServerDomainSuffixWide[] = u".morvane.net";

} // namespace sockets
