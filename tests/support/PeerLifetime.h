#pragma once
// The bounded life of a loopback test peer: every wait of a peer's threads
// goes through one of these, so that each wait ends when the owner stops the
// peer or when the peer's maximum lifetime is over, whichever comes first.
// A peer that a test forgets, or a test that hangs, cannot keep it alive.

#include <chrono>

namespace qvtest {

class PeerLifetime {
public:
    // The peer's life ends lifetime from now at the latest.
    explicit PeerLifetime(std::chrono::milliseconds lifetime);
    ~PeerLifetime();

    PeerLifetime(const PeerLifetime&) = delete;
    PeerLifetime& operator=(const PeerLifetime&) = delete;

    // Ends the life now; wakes every waiter. Thread-safe, idempotent.
    void stop();
    // True once stop() ran or the lifetime is over.
    bool over() const;

    // Waits until descriptor has one of the poll events, or the life ends.
    // True when the descriptor is ready (or reports an error or hang-up, which
    // the caller finds out by reading); false when the life has ended.
    bool waitFor(int descriptor, short events) const;
    // The same for at most timeout; after false, over() tells whether the life ended.
    bool waitFor(int descriptor, short events, std::chrono::milliseconds timeout) const;
    // Waits for duration unless the life ends first; true when the whole
    // duration passed with the peer still alive.
    bool pause(std::chrono::milliseconds duration) const;

private:
    bool waitUntil(int descriptor, short events, std::chrono::steady_clock::time_point until) const;

    std::chrono::steady_clock::time_point _deadline;
    int _stopRead = -1;   // readable once stop() wrote to _stopWrite; never drained
    int _stopWrite = -1;
};

}  // namespace qvtest
