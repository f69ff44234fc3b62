#pragma once
// WinSock error numbers as the rest of the system sees them (WSAGetLastError,
// getaddrinfo answers, SO_ERROR). Linux errno and EAI_* values never leave
// platform/net: they are translated by WinSockErrorMap.

namespace platform::net {

inline constexpr int kWsaNotEnoughMemory = 8;       // WSA_NOT_ENOUGH_MEMORY
inline constexpr int kWsaInvalidParameter = 87;     // WSA_INVALID_PARAMETER (ERROR_INVALID_PARAMETER)
inline constexpr int kWsaEIntr = 10004;             // WSAEINTR
inline constexpr int kWsaEAccess = 10013;           // WSAEACCES
inline constexpr int kWsaEFault = 10014;            // WSAEFAULT
inline constexpr int kWsaEInval = 10022;            // WSAEINVAL
inline constexpr int kWsaEMFile = 10024;            // WSAEMFILE
inline constexpr int kWsaEWouldBlock = 10035;       // WSAEWOULDBLOCK
inline constexpr int kWsaEInProgress = 10036;       // WSAEINPROGRESS
inline constexpr int kWsaEAlready = 10037;          // WSAEALREADY
inline constexpr int kWsaENotSock = 10038;          // WSAENOTSOCK
inline constexpr int kWsaEDestAddrReq = 10039;      // WSAEDESTADDRREQ
inline constexpr int kWsaEMsgSize = 10040;          // WSAEMSGSIZE
inline constexpr int kWsaEProtoType = 10041;        // WSAEPROTOTYPE
inline constexpr int kWsaENoProtoOpt = 10042;       // WSAENOPROTOOPT
inline constexpr int kWsaEProtoNoSupport = 10043;   // WSAEPROTONOSUPPORT
inline constexpr int kWsaESocktNoSupport = 10044;   // WSAESOCKTNOSUPPORT
inline constexpr int kWsaEOpNotSupp = 10045;        // WSAEOPNOTSUPP
inline constexpr int kWsaEPfNoSupport = 10046;      // WSAEPFNOSUPPORT
inline constexpr int kWsaEAfNoSupport = 10047;      // WSAEAFNOSUPPORT
inline constexpr int kWsaEAddrInUse = 10048;        // WSAEADDRINUSE
inline constexpr int kWsaEAddrNotAvail = 10049;     // WSAEADDRNOTAVAIL
inline constexpr int kWsaENetDown = 10050;          // WSAENETDOWN
inline constexpr int kWsaENetUnreach = 10051;       // WSAENETUNREACH
inline constexpr int kWsaENetReset = 10052;         // WSAENETRESET
inline constexpr int kWsaEConnAborted = 10053;      // WSAECONNABORTED
inline constexpr int kWsaEConnReset = 10054;        // WSAECONNRESET
inline constexpr int kWsaENoBufs = 10055;           // WSAENOBUFS
inline constexpr int kWsaEIsConn = 10056;           // WSAEISCONN
inline constexpr int kWsaENotConn = 10057;          // WSAENOTCONN
inline constexpr int kWsaEShutdown = 10058;         // WSAESHUTDOWN
inline constexpr int kWsaETooManyRefs = 10059;      // WSAETOOMANYREFS
inline constexpr int kWsaETimedOut = 10060;         // WSAETIMEDOUT
inline constexpr int kWsaEConnRefused = 10061;      // WSAECONNREFUSED
inline constexpr int kWsaELoop = 10062;             // WSAELOOP
inline constexpr int kWsaENameTooLong = 10063;      // WSAENAMETOOLONG
inline constexpr int kWsaEHostDown = 10064;         // WSAEHOSTDOWN
inline constexpr int kWsaEHostUnreach = 10065;      // WSAEHOSTUNREACH
inline constexpr int kWsaENotEmpty = 10066;         // WSAENOTEMPTY
inline constexpr int kWsaEUsers = 10068;            // WSAEUSERS
inline constexpr int kWsaEDQuot = 10069;            // WSAEDQUOT
inline constexpr int kWsaEStale = 10070;            // WSAESTALE
inline constexpr int kWsaERemote = 10071;           // WSAEREMOTE
inline constexpr int kWsaVerNotSupported = 10092;   // WSAVERNOTSUPPORTED
inline constexpr int kWsaNotInitialised = 10093;    // WSANOTINITIALISED
inline constexpr int kWsaSysCallFailure = 10107;    // WSASYSCALLFAILURE: a Linux failure with no WinSock counterpart
inline constexpr int kWsaTypeNotFound = 10109;      // WSATYPE_NOT_FOUND
inline constexpr int kWsaHostNotFound = 11001;      // WSAHOST_NOT_FOUND
inline constexpr int kWsaTryAgain = 11002;          // WSATRY_AGAIN
inline constexpr int kWsaNoRecovery = 11003;        // WSANO_RECOVERY

}  // namespace platform::net
