#include "platform/net/SocketSelect.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"

namespace platform::net {
namespace {

using Clock = std::chrono::steady_clock;

// Linux select()'s own readiness sets, plus POLLERR for the exceptional set, where
// WinSock reports a failed connect.
constexpr short kReadableEvents = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
constexpr short kWritableEvents = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR;
constexpr short kExceptionalEvents = POLLPRI | POLLERR;

bool isEmpty(const SocketSet* set) { return set == nullptr || set->empty(); }

bool holdsInvalidSocket(const SocketSet* set) {
  if (set != nullptr) {
    for (Socket socket : *set) {
      if (socket < 0) {
        return true;
      }
    }
  }
  return false;
}

// One poll entry per distinct socket of the three sets, with what each set asks of it.
// Held in place: the sets are bounded, and a wait is made on every pass of an io loop.
class PollList {
 public:
  PollList(const SocketSet* readSet, const SocketSet* writeSet, const SocketSet* exceptSet) {
    _watch(readSet, POLLIN, kReadableEvents);
    _watch(writeSet, POLLOUT, kWritableEvents);
    _watch(exceptSet, POLLPRI, kExceptionalEvents);
  }

  pollfd* entries() { return _entries.data(); }
  std::size_t size() const { return _count; }

  bool anyInvalid() const {
    for (std::size_t i = 0; i < _count; ++i) {
      if ((_entries[i].revents & POLLNVAL) != 0) {
        return true;
      }
    }
    return false;
  }

  // Whether some returned event is one that a set of the socket counts as ready.
  bool anyReady() const {
    for (std::size_t i = 0; i < _count; ++i) {
      if ((_entries[i].revents & _readiness[i]) != 0) {
        return true;
      }
    }
    return false;
  }

  // Takes out of later polls the sockets that woke the wait with events none of their
  // sets counts (a hang-up seen only through the exceptional set), so waiting on does not spin.
  void silenceIrrelevant() {
    for (std::size_t i = 0; i < _count; ++i) {
      if (_entries[i].revents != 0 && (_entries[i].revents & _readiness[i]) == 0) {
        _entries[i].fd = -1;
      }
      _entries[i].revents = 0;
    }
  }

  short returned(Socket socket) const {
    for (std::size_t i = 0; i < _count; ++i) {
      if (_sockets[i] == socket) {
        return _entries[i].revents;
      }
    }
    return 0;
  }

 private:
  void _watch(const SocketSet* set, short events, short readiness) {
    if (set == nullptr) {
      return;
    }
    for (Socket socket : *set) {
      std::size_t i = 0;
      while (i < _count && _sockets[i] != socket) {
        ++i;
      }
      if (i == _count) {
        _sockets[i] = socket;
        _entries[i] = pollfd{socket, 0, 0};
        _readiness[i] = 0;
        ++_count;
      }
      _entries[i].events = static_cast<short>(_entries[i].events | events);
      _readiness[i] = static_cast<short>(_readiness[i] | readiness);
    }
  }

  // Each of the three sets holds at most kCapacity sockets. Only the first _count
  // entries are ever read, so the rest are left unset.
  static constexpr std::size_t kMaxEntries = 3 * SocketSet::kCapacity;

  std::array<Socket, kMaxEntries> _sockets;
  std::array<pollfd, kMaxEntries> _entries;
  std::array<short, kMaxEntries> _readiness;
  std::size_t _count = 0;
};

// Keeps in set only the sockets whose returned events meet readiness; returns how many.
int keepReady(SocketSet* set, const PollList& list, short readiness) {
  if (set == nullptr) {
    return 0;
  }
  SocketSet ready;
  for (Socket socket : *set) {
    if ((list.returned(socket) & readiness) != 0) {
      ready.add(socket);
    }
  }
  *set = ready;
  return static_cast<int>(set->size());
}

timespec remainingUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
  const long long nanoseconds = left > 0 ? left : 0;
  return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

}  // namespace

int selectSockets(SocketSet* readSet, SocketSet* writeSet, SocketSet* exceptSet, const TimeValue* timeout) {
  if (isEmpty(readSet) && isEmpty(writeSet) && isEmpty(exceptSet)) {
    return failWithCode(kWsaEInval);
  }
  if (timeout != nullptr && (timeout->seconds < 0 || timeout->microseconds < 0)) {
    return failWithCode(kWsaEInval);
  }
  if (holdsInvalidSocket(readSet) || holdsInvalidSocket(writeSet) || holdsInvalidSocket(exceptSet)) {
    return failWithCode(kWsaENotSock);
  }

  PollList list(readSet, writeSet, exceptSet);
  std::optional<Clock::time_point> deadline;
  if (timeout != nullptr) {
    deadline = Clock::now() + std::chrono::seconds(timeout->seconds) + std::chrono::microseconds(timeout->microseconds);
  }
  for (;;) {
    timespec remaining{};
    if (deadline) {
      remaining = remainingUntil(*deadline);
    }
    const int polled = ::ppoll(list.entries(), list.size(), deadline ? &remaining : nullptr, nullptr);
    if (polled < 0 && errno != EINTR) {
      return failWithErrno(errno);
    }
    if (polled > 0) {
      if (list.anyInvalid()) {
        return failWithCode(kWsaENotSock);
      }
      if (list.anyReady()) {
        break;
      }
      list.silenceIrrelevant();
    }
    if (polled == 0 || (deadline && Clock::now() >= *deadline)) {
      break;
    }
  }
  return keepReady(readSet, list, kReadableEvents) + keepReady(writeSet, list, kWritableEvents) +
         keepReady(exceptSet, list, kExceptionalEvents);
}

}  // namespace platform::net
