/*
 * Implements one-shot change requests over a single inotify instance shared by the whole process.
 * arm starts the reader thread if needed, watches the armed key's folder (and, with the subtree
 * flag, every sub-key folder) and records each folder's stamps as a baseline. The reader thread
 * collects the watch descriptors whose key file changed, and _fireRequests re-reads those folders
 * through _hasChanged under the mutex, removes the requests that match and calls their callbacks
 * after unlocking. cancel takes the same removal path. _watchUses counts the requests and folders
 * that share one inotify watch, so a watch is dropped only with its last user.
 */
#include "platform/registry/RegistryNotifier.h"

#include "platform/registry/RegistryConstants.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

namespace platform::registry {

namespace {

// IN_ONLYDIR makes adding a watch fail on anything but a folder; create and move-in events catch a
// key file being written or moved into place, and the self events catch the watched folder itself
// going away.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// inotify_add_watch takes a path, so the folder is reached through its already open descriptor
// under /proc/self/fd instead of by its name in the store.
std::string procPath(int folderFd, const std::string& relative)
{
    std::string path = "/proc/self/fd/" + std::to_string(folderFd);
    if (!relative.empty()) {
        path += "/" + relative;
    }
    return path;
}

Win32Error readKeyAt(const KeyFolder& key, const std::string& relative, KeyRecord& record)
{
    if (relative.empty()) {
        return key.read(record);
    }
    KeyFolder folder(UniqueFd(::openat(key.fd(), relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    if (!folder.isOpen()) {
        return registryErrorFromErrno(errno);
    }
    return folder.read(record);
}

}  // namespace

RegistryNotifier& RegistryNotifier::instance()
{
    // Built in place and never destroyed: its thread runs until the process ends.
    alignas(RegistryNotifier) static unsigned char storage[sizeof(RegistryNotifier)];
    static RegistryNotifier* const notifier = new (storage) RegistryNotifier();
    return *notifier;
}

Win32Error RegistryNotifier::_startIfNeeded()
{
    // A forked child has the descriptor but not the thread that read it.
    if (_inotify.isValid() && _ownerPid == ::getpid()) {
        return kErrorSuccess;
    }
    // Requests and use counts made before a fork name watches of the old descriptor, so they are
    // dropped before a new instance is created.
    _requests.clear();
    _watchUses.clear();
    _inotify.reset(::inotify_init1(IN_CLOEXEC));
    if (!_inotify.isValid()) {
        return registryErrorFromErrno(errno);
    }
    _ownerPid = ::getpid();
    // The thread gets the descriptor by value and runs detached until the process ends; it takes
    // the mutex only through _fireRequests.
    std::thread([this, fd = _inotify.get()] { _run(fd); }).detach();
    return kErrorSuccess;
}

Win32Error RegistryNotifier::arm(std::uint64_t handleId, const KeyFolder& key, bool watchSubtree,
                                 std::uint32_t filter, std::function<void()> onChange)
{
    std::lock_guard lock(_mutex);
    Win32Error result = _startIfNeeded();
    if (result != kErrorSuccess) {
        return result;
    }
    Request request;
    request.handleId = handleId;
    request.watchSubtree = watchSubtree;
    request.filter = filter;
    request.onChange = std::move(onChange);
    result = key.duplicate(request.key);
    WatchedFolder* top = nullptr;
    if (result == kErrorSuccess) {
        result = _watch(request, std::string(), false, top);
    }
    if (result == kErrorSuccess && watchSubtree) {
        // Walks the tree as it is now; keys added later are picked up as their
        // parent's sub-key stamp moves.
        std::set<int> unused;
        // The loop uses an index because _watchChildren appends to folders: the loop then also
        // visits the new entries and so walks the whole tree breadth-first, where an iterator
        // would be invalidated.
        for (std::size_t index = 0; index < request.folders.size(); ++index) {
            KeyRecord record;
            if (readKeyAt(request.key, request.folders[index].path, record) == kErrorSuccess) {
                _watchChildren(request, index, record, false, unused);
            }
        }
    }
    if (result != kErrorSuccess) {
        _unwatch(request);
        return result;
    }
    _requests.emplace(_nextRequestId++, std::move(request));
    return kErrorSuccess;
}

Win32Error RegistryNotifier::_watch(Request& request, const std::string& path, bool baselineZero,
                                    WatchedFolder*& added)
{
    // inotify returns the same watch descriptor for a folder that is already watched, so one
    // descriptor may serve several requests or folders; _watchUses counts each use.
    const int watch = ::inotify_add_watch(_inotify.get(), procPath(request.key.fd(), path).c_str(), kWatchMask);
    if (watch < 0) {
        return registryErrorFromErrno(errno);
    }
    ++_watchUses[watch];
    WatchedFolder& folder = request.folders.emplace_back();
    folder.path = path;
    folder.watch = watch;
    // The stamps are read after the watch is in place, so no later change can
    // slip between them and the first event.
    KeyRecord record;
    // A folder whose record cannot be read keeps zero stamps and is compared against them on its
    // next event.
    if (!baselineZero && readKeyAt(request.key, path, record) == kErrorSuccess) {
        folder.valueStamp = record.valueStamp();
        folder.subKeyStamp = record.subKeyStamp();
    }
    added = &folder;
    return kErrorSuccess;
}

void RegistryNotifier::_watchChildren(Request& request, std::size_t folderIndex, const KeyRecord& record,
                                      bool baselineZero, std::set<int>& toCheck)
{
    const std::string parentPath = request.folders[folderIndex].path;
    for (const SubKeyEntry& entry : record.subKeys()) {
        const std::string path = parentPath.empty() ? entry.folder : parentPath + "/" + entry.folder;
        bool known = false;
        // Folders the request already holds are skipped, so rescanning a parent after every
        // sub-key change adds only the new children.
        for (const WatchedFolder& folder : request.folders) {
            known = known || folder.path == path;
        }
        if (known) {
            continue;
        }
        WatchedFolder* added = nullptr;
        if (_watch(request, path, baselineZero, added) == kErrorSuccess) {
            toCheck.insert(added->watch);
        }
    }
}

void RegistryNotifier::_unwatch(const Request& request)
{
    for (const WatchedFolder& folder : request.folders) {
        const auto uses = _watchUses.find(folder.watch);
        // The watch is removed only when its last user lets go; removing it earlier would silence
        // other requests on the same folder.
        if (uses != _watchUses.end() && --uses->second == 0) {
            ::inotify_rm_watch(_inotify.get(), folder.watch);
            _watchUses.erase(uses);
        }
    }
}

void RegistryNotifier::cancel(std::uint64_t handleId)
{
    _fireRequests([handleId](Request& request) { return request.handleId == handleId; });
}

void RegistryNotifier::_run(int inotifyFd)
{
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
        const ssize_t size = ::read(inotifyFd, buffer, sizeof buffer);
        if (size < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // only a closed descriptor fails here; stop rather than spin
        }
        std::set<int> touched;
        bool overflow = false;
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each record is a header followed by len bytes of padded name, so the next record
            // starts after both.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                overflow = true;
            } else if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0
                       || (event->len > 0 && std::strcmp(event->name, KeyFolder::kKeyFileName) == 0)) {
                touched.insert(event->wd);
            }
        }
        if (overflow || !touched.empty()) {
            // After an overflow, events were lost, so _hasChanged reads every watched folder of
            // every request again.
            _handleEvents(touched, overflow);
        }
    }
}

void RegistryNotifier::_handleEvents(const std::set<int>& touched, bool overflow)
{
    _fireRequests([this, &touched, overflow](Request& request) { return _hasChanged(request, touched, overflow); });
}

void RegistryNotifier::_fireRequests(const std::function<bool(Request&)>& matches)
{
    std::vector<std::function<void()>> fired;
    {
        std::lock_guard lock(_mutex);
        // Requests fire in the order they were armed, so a later request that
        // fires in the same batch never overtakes an earlier one. The callbacks
        // run outside the lock: they may arm new requests.
        for (auto it = _requests.begin(); it != _requests.end();) {
            // matches runs under the mutex; for _hasChanged, that means key reads and new watches
            // happen while arm and cancel wait.
            if (matches(it->second)) {
                _unwatch(it->second);
                fired.push_back(std::move(it->second.onChange));
                it = _requests.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& onChange : fired) {
        onChange();
    }
}

bool RegistryNotifier::_hasChanged(Request& request, const std::set<int>& touched, bool overflow)
{
    std::set<int> toCheck;
    for (std::size_t index = 0; index < request.folders.size(); ++index) {
        const int watch = request.folders[index].watch;
        // A folder is read only if its watch saw an event, the queue overflowed, or the folder was
        // added earlier in this same pass (toCheck), so a sub-key created with values already in
        // it is judged at once.
        if (!overflow && touched.count(watch) == 0 && toCheck.count(watch) == 0) {
            continue;
        }
        KeyRecord record;
        if (readKeyAt(request.key, request.folders[index].path, record) != kErrorSuccess) {
            // The armed key itself is gone; a key below it going away shows as
            // its parent's sub-key change.
            if (index == 0) {
                return true;
            }
            continue;
        }
        WatchedFolder& folder = request.folders[index];
        // Example: a filter with only kRegNotifyChangeName and a value being written: the value
        // stamp moves, this test fails, and the new stamp is stored below, so the same change is
        // not seen again.
        if (record.valueStamp() != folder.valueStamp && (request.filter & kRegNotifyChangeLastSet) != 0) {
            return true;
        }
        if (record.subKeyStamp() != folder.subKeyStamp) {
            if ((request.filter & kRegNotifyChangeName) != 0) {
                return true;
            }
            if (request.watchSubtree) {
                // Keys added since the last look start from empty stamps, so
                // values already written into them count as changes.
                _watchChildren(request, index, record, true, toCheck);
            }
        }
        // _watchChildren may have moved the vector.
        request.folders[index].valueStamp = record.valueStamp();
        request.folders[index].subKeyStamp = record.subKeyStamp();
    }
    return false;
}

}  // namespace platform::registry
