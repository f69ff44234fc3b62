/*
 * Checks the two translations into WinSock error numbers: one from errno values, and one from
 * getaddrinfo results that also take an errno for the EAI_SYSTEM case. Each test walks a table of
 * input and expected code, and tags a mismatch with the input that caused it.
 */
#include "platform/net/WinSockErrorMap.h"

#include <netdb.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/net/WinSockErrors.h"

namespace platform::net {
namespace {

// Several errno values share one code: EAGAIN and EWOULDBLOCK, ECONNRESET and EPIPE, EBADF and
// ENOTSOCK, ENOBUFS and ENOMEM; zero stays zero.
TEST(WinSockErrorMapTest, TranslatesErrnoToWinSockCodes) {
  struct Case {
    int errnoValue;
    int winSockCode;
  } cases[] = {
      {0, 0},
      {EAGAIN, 10035},       {EWOULDBLOCK, 10035},   {EINPROGRESS, 10036}, {EALREADY, 10037},
      {EINTR, 10004},        {EINVAL, 10022},        {ENOTCONN, 10057},    {ECONNRESET, 10054},
      {EPIPE, 10054},        {ECONNREFUSED, 10061},  {ETIMEDOUT, 10060},   {ENETUNREACH, 10051},
      {EHOSTUNREACH, 10065}, {EADDRINUSE, 10048},    {EADDRNOTAVAIL, 10049}, {EBADF, 10038},
      {ENOTSOCK, 10038},     {EACCES, 10013},        {EFAULT, 10014},      {EMFILE, 10024},
      {EMSGSIZE, 10040},     {ENOPROTOOPT, 10042},   {EAFNOSUPPORT, 10047}, {EISCONN, 10056},
      {ENOBUFS, 10055},      {ENOMEM, 10055},        {ECONNABORTED, 10053}, {ESHUTDOWN, 10058},
      {EOPNOTSUPP, 10045},   {ENETDOWN, 10050},      {ENETRESET, 10052},
      {ENOENT, kWsaSysCallFailure},  // no WinSock counterpart
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.winSockCode, winSockErrorFromErrno(c.errnoValue)) << "errno " << c.errnoValue;
  }
}

// EAI_SYSTEM defers to the errno passed with it, so EMFILE gives the same 10024 as the errno
// table. With errno zero it falls to 11003, as an unknown code such as -999 does.
TEST(WinSockErrorMapTest, TranslatesAddrInfoErrorsToWinSockCodes) {
  struct Case {
    int eaiCode;
    int errnoValue;
    int winSockCode;
  } cases[] = {
      {0, 0, 0},
      {EAI_MEMORY, 0, 8},
      {EAI_FAMILY, 0, 10047},
      {EAI_SERVICE, 0, 10109},
      {EAI_NONAME, 0, 11001},
      {EAI_NODATA, 0, 11001},
      {EAI_ADDRFAMILY, 0, 11001},
      {EAI_AGAIN, 0, 11002},
      {EAI_FAIL, 0, 11003},
      {EAI_BADFLAGS, 0, 10022},
      {EAI_SOCKTYPE, 0, 10044},
      {EAI_OVERFLOW, 0, 10014},
      {EAI_SYSTEM, EMFILE, 10024},
      {EAI_SYSTEM, 0, 11003},
      {-999, 0, 11003},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.winSockCode, winSockErrorFromAddrInfoError(c.eaiCode, c.errnoValue)) << "EAI " << c.eaiCode;
  }
}

}  // namespace
}  // namespace platform::net
