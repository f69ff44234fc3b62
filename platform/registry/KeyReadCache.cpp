/*
 * Keeps parsed key files and resolved key paths in memory and drops them when inotify reports a
 * change. openKey takes the lock, makes sure an inotify descriptor exists, and drains pending
 * events; each event drops the folder of its watch and every cached path through it. It then finds
 * or resolves the path as a chain of folder identities. _resolve and read both go through
 * _watched, which adds a folder's watch before _readLocked reads its table. _folders, _watches and
 * _paths all refer to folders by device and inode, and _generation lets a walk notice that
 * _dropAll ran partway through.
 */
#include "platform/registry/KeyReadCache.h"

#include "platform/registry/RegistryNames.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace platform::registry {

namespace {

// Every change of a folder's entries or of the folder itself; reads (open,
// access, close without writing) are left out, so readers never disturb.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Past these the cache starts over (closing the descriptor ends every watch).
constexpr std::size_t kMaxFolders = 128;
// This counts every add since the last start-over, not the live watches, so the 257th add triggers
// _dropAll even if most of those folders were dropped since.
constexpr std::size_t kMaxWatchesAdded = 256;

// Fails for anything but a directory. Two paths to one folder share one identity and so one cache
// entry.
bool identityOf(int fd, FolderIdentity& identity)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    identity = {status.st_dev, status.st_ino};
    return true;
}

// The reserve is the unit count plus one per name, one more than the separators need. For
// {"ab","c"} it reserves 5 and builds 4 units, "ab" and "c" upcased around one "\".
std::u16string foldedPath(const std::vector<std::u16string_view>& names)
{
    std::u16string folded;
    std::size_t size = names.size();
    for (const std::u16string_view name : names) {
        size += name.size();
    }
    folded.reserve(size);
    for (const std::u16string_view name : names) {
        if (!folded.empty()) {
            folded += u'\\';
        }
        for (const char16_t unit : name) {
            folded += RegistryNames::upcase(unit);
        }
    }
    return folded;
}

}  // namespace

// Placement new into static storage keeps the destructor from ever running, and static local
// initialisation makes the first call thread-safe.
KeyReadCache& KeyReadCache::instance()
{
    // Never destroyed: handles may read during the process's exit.
    alignas(KeyReadCache) static unsigned char storage[sizeof(KeyReadCache)];
    static KeyReadCache* const cache = new (storage) KeyReadCache();
    return *cache;
}

KeyReadCache::KeyReadCache()
{
    // A forked child shares the parent's inotify descriptor: reading it would
    // take events the parent needs, so the child starts over with its own.
    // The lock is held across fork so that the child never inherits it taken.
    ::pthread_atfork([] { instance()._mutex.lock(); }, [] { instance()._mutex.unlock(); },
                     [] {
                         // Only a flag is set here; the actual drop waits for the next _ready,
                         // which runs under the lock.
                         KeyReadCache& cache = instance();
                         cache._forked = true;
                         cache._mutex.unlock();
                     });
}

// The fork check comes first so that the inherited descriptor is closed before a new one is made.
// IN_NONBLOCK makes _drainEvents stop with EAGAIN instead of blocking on an empty queue.
bool KeyReadCache::_ready()
{
    if (_forked) {
        _forked = false;
        _dropAll();
    }
    if (!_inotify.isValid()) {
        _inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    }
    return _inotify.isValid();
}

// Resetting the descriptor ends every watch at once. The next _ready makes a fresh one, and the
// generation bump tells an ongoing _resolve that the entries it made are gone.
void KeyReadCache::_dropAll()
{
    _paths.clear();
    _folders.clear();
    _watches.clear();
    _watchesAdded = 0;
    _inotify.reset();
    ++_generation;
}

void KeyReadCache::_drainEvents()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t size = ::read(_inotify.get(), buffer, sizeof buffer);
        // Zero bytes or EAGAIN means the queue is empty.
        if (size <= 0) {
            if (size < 0 && errno == EINTR) {
                continue;
            }
            if (size < 0 && errno != EAGAIN) {
                _dropAll();  // nothing can be trusted without the events
            }
            return;
        }
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each record is the fixed header followed by len name bytes, and len already includes
            // padding.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                _dropAll();
                return;
            }
            // Every other event drops its watch's folder, whatever it reports; a watch that is no
            // longer mapped is ignored in _dropFolder.
            _dropFolder(event->wd);
        }
    }
}

// The folder entry goes with its record and access results. Any path whose chain passes through
// the folder goes too, so a change to a view root drops every path below it. The kernel watch
// stays, which is why a later add can return the same descriptor.
void KeyReadCache::_dropFolder(int watch)
{
    const auto found = _watches.find(watch);
    if (found == _watches.end()) {
        return;
    }
    const FolderIdentity identity = found->second;
    _watches.erase(found);
    _folders.erase(identity);
    std::erase_if(_paths, [&identity](const auto& entry) {
        const std::vector<FolderIdentity>& chain = entry.second.chain;
        return std::find(chain.begin(), chain.end(), identity) != chain.end();
    });
}

// The watch is added through /proc/self/fd so that it lands on the folder this descriptor has
// open, not on whatever now sits at a path.
KeyReadCache::CachedFolder* KeyReadCache::_watched(const std::shared_ptr<const KeyFolder>& folder,
                                                   const FolderIdentity& identity)
{
    if (const auto found = _folders.find(identity); found != _folders.end()) {
        return &found->second;
    }
    // With 128 folders cached, a 129th triggers a start-over and becomes the first entry of the
    // empty cache.
    if (_folders.size() >= kMaxFolders || _watchesAdded >= kMaxWatchesAdded) {
        _dropAll();
        if (!_ready()) {
            return nullptr;
        }
    }
    const std::string procPath = "/proc/self/fd/" + std::to_string(folder->fd());
    const int watch = ::inotify_add_watch(_inotify.get(), procPath.c_str(), kWatchMask);
    if (watch < 0) {
        return nullptr;
    }
    ++_watchesAdded;
    // One watch per folder: a folder watched before under another entry (one
    // dropped since) gets its old descriptor back.
    _watches[watch] = identity;
    // A new entry starts with no record and no access results.
    CachedFolder& entry = _folders[identity];
    entry.folder = folder;
    entry.watch = watch;
    return &entry;
}

// The file is read once per entry until an event drops it. A failed read stores nothing, so the
// next call tries again. Callers share the one immutable record.
Win32Error KeyReadCache::_readLocked(CachedFolder& folder, std::shared_ptr<const KeyRecord>& record)
{
    if (!folder.record) {
        auto fresh = std::make_shared<KeyRecord>();
        const Win32Error error = folder.folder->read(*fresh);
        if (error != kErrorSuccess) {
            return error;
        }
        folder.record = std::move(fresh);
    }
    record = folder.record;
    return kErrorSuccess;
}

// Results are kept per exact mask, errors included. A second check of the same mask is answered
// from the list, while a different mask calls checkAccess again.
Win32Error KeyReadCache::_accessLocked(CachedFolder& folder, std::uint32_t access)
{
    for (const auto& [mask, result] : folder.accessChecks) {
        if (mask == access) {
            return result;
        }
    }
    const Win32Error result = folder.folder->checkAccess(access);
    folder.accessChecks.emplace_back(access, result);
    return result;
}

bool KeyReadCache::_resolve(const std::string& viewPath, const FolderIdentity& viewRoot,
                            const std::vector<std::u16string_view>& names, CachedPath& path)
{
    const std::uint64_t generation = _generation;
    // The view path is opened afresh and its identity compared with the stat openKey took, so a
    // folder replaced in between fails the walk.
    auto root = std::make_shared<const KeyFolder>(
        UniqueFd(::open(viewPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    FolderIdentity identity;
    if (!root->isOpen() || !identityOf(root->fd(), identity) || identity != viewRoot) {
        return false;
    }
    CachedFolder* current = _watched(root, identity);
    path.viewRoot = viewRoot;
    path.chain.assign(1, identity);
    for (const std::u16string_view name : names) {
        std::shared_ptr<const KeyRecord> table;
        // A null current means the previous folder could not be watched, so it is not read
        // unwatched.
        if (current == nullptr || _readLocked(*current, table) != kErrorSuccess) {
            return false;
        }
        const SubKeyEntry* entry = table->findSubKey(name);
        if (entry == nullptr) {
            return false;
        }
        KeyFolder child;
        if (current->folder->openChild(entry->folder, child) != kErrorSuccess || !identityOf(child.fd(), identity)) {
            return false;
        }
        // The child is watched here, before the next iteration or openKey reads its table.
        current = _watched(std::make_shared<const KeyFolder>(std::move(child)), identity);
        path.chain.push_back(identity);
    }
    // A start-over on the way unwatched the folders walked before it.
    return current != nullptr && generation == _generation;
}

bool KeyReadCache::openKey(std::string viewPath, const std::vector<std::u16string_view>& names,
                           std::uint32_t access, CachedKey& key)
{
    if (names.empty()) {
        return false;
    }
    std::lock_guard lock(_mutex);
    if (!_ready()) {
        return false;
    }
    // _ready is asked again after the drain because an overflow or read error may have closed the
    // descriptor.
    _drainEvents();
    if (!_ready()) {
        return false;
    }
    struct stat status {};
    if (::stat(viewPath.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    const FolderIdentity viewRoot{status.st_dev, status.st_ino};

    PathKey pathKey(std::move(viewPath), foldedPath(names));
    auto found = _paths.find(pathKey);
    // A cached chain that starts from a different view root folder describes the old folder, so it
    // is resolved again.
    if (found != _paths.end() && found->second.viewRoot != viewRoot) {
        _paths.erase(found);
        found = _paths.end();
    }
    if (found == _paths.end()) {
        CachedPath path;
        // The walk may drop entries, even all of them: the path goes in last.
        if (!_resolve(pathKey.first, viewRoot, names, path)) {
            return false;
        }
        found = _paths.emplace(std::move(pathKey), std::move(path)).first;
    }
    const auto leaf = _folders.find(found->second.chain.back());
    if (leaf == _folders.end()) {
        return false;
    }
    std::shared_ptr<const KeyRecord> record;
    // Access is checked before the key file is read; both must succeed for the cached answer.
    if (_accessLocked(leaf->second, access) != kErrorSuccess || _readLocked(leaf->second, record) != kErrorSuccess) {
        return false;
    }
    key.folder = leaf->second.folder;
    key.identity = leaf->first;
    return true;
}

Win32Error KeyReadCache::read(const CachedKey& key, std::shared_ptr<const KeyRecord>& record)
{
    std::lock_guard lock(_mutex);
    if (_ready()) {
        _drainEvents();
    }
    // The drain may have started over, and a start-over may fail to get a descriptor.
    if (CachedFolder* folder = _ready() ? _watched(key.folder, key.identity) : nullptr) {
        return _readLocked(*folder, record);
    }
    // Without a watched entry the file is read directly and nothing is cached.
    auto fresh = std::make_shared<KeyRecord>();
    const Win32Error error = key.folder->read(*fresh);
    if (error == kErrorSuccess) {
        record = std::move(fresh);
    }
    return error;
}

}  // namespace platform::registry
