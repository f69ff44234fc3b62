#pragma once
// The Linux edge of the WinSock error numbers: the one place where errno values
// and getaddrinfo()/getnameinfo() EAI_* codes become WinSock codes.

namespace platform::net {

// The WinSock code for a Linux errno value: 0 for 0, EAGAIN/EWOULDBLOCK 10035,
// EINPROGRESS 10036, ECONNRESET and EPIPE 10054, ECONNREFUSED 10061, and so on;
// an errno without a WinSock counterpart gives WSASYSCALLFAILURE (10107).
int winSockErrorFromErrno(int errnoValue);

// The WinSock code that Windows' getaddrinfo()/getnameinfo() answers for a Linux
// EAI_* code: EAI_MEMORY 8, EAI_BADFLAGS 10022, EAI_SOCKTYPE 10044, EAI_FAMILY 10047,
// EAI_SERVICE 10109, EAI_NONAME (and EAI_NODATA, EAI_ADDRFAMILY) 11001, EAI_AGAIN 11002,
// EAI_FAIL 11003, EAI_OVERFLOW 10014 (a buffer too small); EAI_SYSTEM is the WinSock code
// of errnoValue. 0 stays 0; an unknown code gives WSANO_RECOVERY (11003).
int winSockErrorFromAddrInfoError(int eaiCode, int errnoValue);

}  // namespace platform::net
