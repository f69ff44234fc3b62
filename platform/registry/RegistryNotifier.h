#pragma once
// Change notification for registry keys over inotify, as RegNotifyChangeKeyValue
// gives it: a request is armed on one key (optionally with all keys below it),
// fires once when a matching change happens, by this or any other process, and
// is then gone; the caller arms again for the next change.
//
// One process-wide thread reads one inotify descriptor and calls the callbacks
// of the requests that fired, one at a time and outside every lock of the store,
// so a callback may arm again at once. A request fires when
//   - kRegNotifyChangeLastSet is in its filter and a value of a watched key was
//     set or deleted;
//   - kRegNotifyChangeName is in its filter and a sub-key of a watched key was
//     added or deleted;
//   - the key it was armed on is deleted;
//   - the handle it was armed through is closed (then it fires in the closing
//     thread, as closing a key signals its pending notifications on Windows).
// Watched keys are the key itself and, with the subtree flag, every key below
// it, including the ones added after arming. Stamps in the key files (see
// KeyRecord) tell what changed, so rewriting a key's file for one kind of
// change never fires a request for the other.
// A forked child that arms a request starts its own thread; its parent's
// requests are not carried over.

#include "platform/registry/KeyFolder.h"
#include "platform/registry/RegistryErrors.h"
#include "platform/registry/UniqueFd.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform::registry {

class RegistryNotifier {
public:
    // The process's notifier; never destroyed, so callbacks stay safe while
    // the process exits.
    static RegistryNotifier& instance();

    RegistryNotifier(const RegistryNotifier&) = delete;
    RegistryNotifier& operator=(const RegistryNotifier&) = delete;

    // Arms a request on an open key for the handle with the given id. Errors:
    // the mapped inotify error (for example 4 when the user's inotify
    // instances are used up) or the key's read error.
    Win32Error arm(std::uint64_t handleId, const KeyFolder& key, bool watchSubtree, std::uint32_t filter,
                   std::function<void()> onChange);
    // Fires and forgets every request armed through the handle.
    void cancel(std::uint64_t handleId);

private:
    struct WatchedFolder {
        std::string path;  // relative to the armed key's folder; empty for the key itself
        int watch = -1;
        std::uint64_t valueStamp = 0;
        std::uint64_t subKeyStamp = 0;
    };
    struct Request {
        std::uint64_t handleId = 0;
        KeyFolder key;
        bool watchSubtree = false;
        std::uint32_t filter = 0;
        std::function<void()> onChange;
        std::vector<WatchedFolder> folders;
    };

    RegistryNotifier() = default;
    ~RegistryNotifier() = default;

    Win32Error _startIfNeeded();
    void _run(int inotifyFd);
    void _handleEvents(const std::set<int>& touched, bool overflow);
    // Removes every request that matches, then calls their callbacks.
    void _fireRequests(const std::function<bool(Request&)>& matches);
    bool _hasChanged(Request& request, const std::set<int>& touched, bool overflow);
    Win32Error _watch(Request& request, const std::string& path, bool baselineZero, WatchedFolder*& added);
    void _watchChildren(Request& request, std::size_t folderIndex, const KeyRecord& record, bool baselineZero,
                        std::set<int>& toCheck);
    void _unwatch(const Request& request);

    std::mutex _mutex;
    UniqueFd _inotify;
    pid_t _ownerPid = 0;
    std::uint64_t _nextRequestId = 1;
    std::map<std::uint64_t, Request> _requests;
    std::map<int, int> _watchUses;  // inotify watch descriptor -> requests using it
};

}  // namespace platform::registry
