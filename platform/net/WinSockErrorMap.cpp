/*
 * Translates Linux failure codes into WinSock numbers through two switch tables, one for errno
 * values and one for getaddrinfo and getnameinfo EAI_* codes. The EAI table hands EAI_SYSTEM on to
 * the errno table, so a system failure during name resolution reports the same WinSock code a
 * failed socket call would. Several Linux codes fold onto a single WinSock code, and anything
 * unlisted falls to a catch-all code rather than 0.
 */
#include "platform/net/WinSockErrorMap.h"

#include <cerrno>
#include <netdb.h>

#include "platform/net/WinSockErrors.h"

namespace platform::net {

int winSockErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    // 0 must stay 0, because reading SO_ERROR on a socket with no pending error passes its 0
    // through here.
    case 0: return 0;
    case EINTR: return kWsaEIntr;
    // A closed or foreign descriptor is "not a socket" to WinSock.
    case EBADF: return kWsaENotSock;
    case ENOTSOCK: return kWsaENotSock;
    case EACCES: return kWsaEAccess;
    case EPERM: return kWsaEAccess;
    case EFAULT: return kWsaEFault;
    case EINVAL: return kWsaEInval;
    case EMFILE: return kWsaEMFile;
    // ENFILE, the system-wide limit, reports the same as EMFILE, the process limit, since WinSock
    // has the one code for both.
    case ENFILE: return kWsaEMFile;
    case EAGAIN: return kWsaEWouldBlock;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK: return kWsaEWouldBlock;
#endif
    case EINPROGRESS: return kWsaEInProgress;
    case EALREADY: return kWsaEAlready;
    case EDESTADDRREQ: return kWsaEDestAddrReq;
    case EMSGSIZE: return kWsaEMsgSize;
    case EPROTOTYPE: return kWsaEProtoType;
    case ENOPROTOOPT: return kWsaENoProtoOpt;
    case EPROTONOSUPPORT: return kWsaEProtoNoSupport;
    case ESOCKTNOSUPPORT: return kWsaESocktNoSupport;
    case EOPNOTSUPP: return kWsaEOpNotSupp;
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP: return kWsaEOpNotSupp;
#endif
    case EPFNOSUPPORT: return kWsaEPfNoSupport;
    case EAFNOSUPPORT: return kWsaEAfNoSupport;
    case EADDRINUSE: return kWsaEAddrInUse;
    case EADDRNOTAVAIL: return kWsaEAddrNotAvail;
    case ENETDOWN: return kWsaENetDown;
    case ENETUNREACH: return kWsaENetUnreach;
    case ENETRESET: return kWsaENetReset;
    case ECONNABORTED: return kWsaEConnAborted;
    case ECONNRESET: return kWsaEConnReset;
    // A send after the peer's reset; MSG_NOSIGNAL keeps SIGPIPE away.
    case EPIPE: return kWsaEConnReset;
    // WinSock reports exhausted socket memory as "no buffer space".
    case ENOBUFS: return kWsaENoBufs;
    case ENOMEM: return kWsaENoBufs;
    case EISCONN: return kWsaEIsConn;
    case ENOTCONN: return kWsaENotConn;
    case ESHUTDOWN: return kWsaEShutdown;
    case ETOOMANYREFS: return kWsaETooManyRefs;
    case ETIMEDOUT: return kWsaETimedOut;
    case ECONNREFUSED: return kWsaEConnRefused;
    case ELOOP: return kWsaELoop;
    case ENAMETOOLONG: return kWsaENameTooLong;
    case EHOSTDOWN: return kWsaEHostDown;
    case EHOSTUNREACH: return kWsaEHostUnreach;
    case ENOTEMPTY: return kWsaENotEmpty;
    case EUSERS: return kWsaEUsers;
    case EDQUOT: return kWsaEDQuot;
    case ESTALE: return kWsaEStale;
    case EREMOTE: return kWsaERemote;
    // For example ENOENT is not listed and gives WSASYSCALLFAILURE (10107).
    default: return kWsaSysCallFailure;
  }
}

int winSockErrorFromAddrInfoError(int eaiCode, int errnoValue) {
  switch (eaiCode) {
    case 0: return 0;
    case EAI_MEMORY: return kWsaNotEnoughMemory;
    case EAI_BADFLAGS: return kWsaEInval;
    case EAI_SOCKTYPE: return kWsaESocktNoSupport;
    case EAI_FAMILY: return kWsaEAfNoSupport;
    case EAI_SERVICE: return kWsaTypeNotFound;
    case EAI_NONAME: return kWsaHostNotFound;
    // Windows folds "no address of that kind" into "host not found".
    case EAI_NODATA: return kWsaHostNotFound;
    case EAI_ADDRFAMILY: return kWsaHostNotFound;
    case EAI_AGAIN: return kWsaTryAgain;
    case EAI_FAIL: return kWsaNoRecovery;
    case EAI_OVERFLOW: return kWsaEFault;
    case EAI_SYSTEM: {
      int code = winSockErrorFromErrno(errnoValue);
      // An EAI_SYSTEM with errno 0 is still a failure, so 0 becomes WSANO_RECOVERY instead of
      // reading as success.
      return code == 0 ? kWsaNoRecovery : code;
    }
    default: return kWsaNoRecovery;
  }
}

}  // namespace platform::net
