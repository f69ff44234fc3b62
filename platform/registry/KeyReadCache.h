#pragma once
// What readers of the store looked at last, kept per process, so that reading
// a key that did not change costs no file access: the folders that key paths
// below a view root lead to, and the parsed key files of those folders.
//
// Freshness across processes: every cached folder is watched with inotify
// before its key file or its table is read, and the kernel queues a watch's
// event before the changing call (rename, unlink, write, chmod...) returns.
// Every lookup first drains the queue and drops whatever an event touched, so
// a lookup never answers contents older than a change that completed before
// it began. A cached path also checks that the folder at the view's path is
// still the one it started from (renaming or replacing a folder above the
// view root is seen by no watch). A queue overflow, a fork or a full cache
// drops everything; without inotify nothing is cached and readers go to the
// files, as they do for every error.
//
// Only successful reads are cached: callers answer errors the uncached way.
// All calls are thread-safe.

#include "platform/registry/FolderIdentity.h"
#include "platform/registry/KeyFolder.h"
#include "platform/registry/KeyRecord.h"
#include "platform/registry/RegistryErrors.h"
#include "platform/registry/UniqueFd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::registry {

class KeyReadCache {
public:
    struct CachedKey {
        std::shared_ptr<const KeyFolder> folder;
        FolderIdentity identity;
    };

    // The process's cache; never destroyed.
    static KeyReadCache& instance();

    KeyReadCache(const KeyReadCache&) = delete;
    KeyReadCache& operator=(const KeyReadCache&) = delete;

    // The key at names (at least one) below the view root folder at viewPath,
    // when it exists, its folder grants access (KeyFolder::checkAccess) and
    // its key file reads whole. False sends the caller the uncached way.
    bool openKey(std::string viewPath, const std::vector<std::u16string_view>& names, std::uint32_t access,
                 CachedKey& key);

    // The parsed key file of a key opened through openKey; errors as
    // KeyFolder::read.
    Win32Error read(const CachedKey& key, std::shared_ptr<const KeyRecord>& record);

private:
    struct CachedFolder {
        std::shared_ptr<const KeyFolder> folder;
        int watch = -1;
        std::shared_ptr<const KeyRecord> record;                       // null until read
        std::vector<std::pair<std::uint32_t, Win32Error>> accessChecks;  // access mask -> checkAccess
    };
    struct CachedPath {
        FolderIdentity viewRoot;
        std::vector<FolderIdentity> chain;  // the view root, then one folder per name
    };
    using PathKey = std::pair<std::string, std::u16string>;  // view path, upper-cased names joined by "\"

    KeyReadCache();
    ~KeyReadCache() = default;

    // False when there is no inotify descriptor and none can be made.
    bool _ready();
    void _drainEvents();
    void _dropFolder(int watch);
    void _dropAll();
    // The folder's entry, watching it first; null when it cannot be watched.
    CachedFolder* _watched(const std::shared_ptr<const KeyFolder>& folder, const FolderIdentity& identity);
    Win32Error _readLocked(CachedFolder& folder, std::shared_ptr<const KeyRecord>& record);
    Win32Error _accessLocked(CachedFolder& folder, std::uint32_t access);
    // Walks the path from the view root with every folder watched before it
    // is read; false on any failure.
    bool _resolve(const std::string& viewPath, const FolderIdentity& viewRoot,
                  const std::vector<std::u16string_view>& names, CachedPath& path);

    std::mutex _mutex;
    UniqueFd _inotify;
    bool _forked = false;
    std::size_t _watchesAdded = 0;
    std::uint64_t _generation = 0;  // counts start-overs
    std::map<FolderIdentity, CachedFolder> _folders;
    std::map<int, FolderIdentity> _watches;
    std::map<PathKey, CachedPath> _paths;
};

}  // namespace platform::registry
