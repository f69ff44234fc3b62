/*
 * Counts outstanding start-ups under one mutex; each cleanup undoes one and fails once the count
 * is zero.
 */
#include "platform/net/WinSockStartup.h"

#include <mutex>

#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"

namespace platform::net {
namespace {
std::mutex gStartupMutex;
int gStartupCount = 0;
}  // namespace

int wsaStartup(std::uint16_t version) {
  // The low byte is the major version: 0x0202 gives 2, while 0x0100 gives 0 and is refused before
  // anything is counted.
  const unsigned major = version & 0xFFu;
  if (major == 0) {
    return kWsaVerNotSupported;
  }
  std::lock_guard lock(gStartupMutex);
  ++gStartupCount;
  return 0;
}

int wsaCleanup() {
  std::lock_guard lock(gStartupMutex);
  if (gStartupCount == 0) {
    return failWithCode(kWsaNotInitialised);
  }
  --gStartupCount;
  return 0;
}

}  // namespace platform::net
