#pragma once
// The process-wide owner of OpenSSL's static locks. Every OpenSSL-backed object
// of the runtime (QvRng, QvBigInt, the hashes and ciphers, the TLS layer) holds a
// shared pointer to the manager and refuses to work while it is not initialised,
// so the locks outlive every user.
//
// OpenSSL 3 locks internally and never calls a locking callback (it has one
// static lock by CRYPTO_num_locks); the manager keeps its sections, the callback
// and its misuse checks all the same, so that a caller that relies on them finds
// them as they were.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvCriticalSection;

namespace brqcrypto::openssl {

class LibraryMgr
{
public:
    // The manager, created and started by the first call; a start failure logs
    // "OpenSSL LibraryMgr initialization failed." and ends the process.
    static std::shared_ptr<LibraryMgr> getInstance();

    // A manager with no locks, not initialised (getInstance makes the process's).
    LibraryMgr();
    // Cleans up; a failure is logged at level 3.
    virtual ~LibraryMgr();
    LibraryMgr(const LibraryMgr&) = delete;
    LibraryMgr& operator=(const LibraryMgr&) = delete;

    // Initialised and not yet cleaned up.
    virtual bool isInitialized() const;

    // Creates one critical section per OpenSSL static lock and installs the
    // locking callback; does nothing once initialised or cleaned up (a manager is
    // never started again). eNoMemory when a section cannot be had (the manager
    // stays uninitialised), else eNoError.
    QvResult _initializeAndStart();
    // Removes the callback and deletes the sections once; eNoError.
    QvResult _shutdownAndCleanup();

    // The callback OpenSSL 1.x calls around its shared state, on the process's
    // manager: mode bit CRYPTO_LOCK enters section n, otherwise n is left. A call
    // before initialisation, after cleanup or with a lock number out of range is
    // logged, asserted and raised as the contract exception 0xE000000A.
    static void lockingCallback(int32 mode, int32 n, const char* file, int32 line);
    // The same checks and work on this manager.
    void handleLockRequest(int32 mode, int32 n, const char* file, int32 line);

    std::size_t getLockCount() const { return _locks.size(); }

    // For tests: puts the manager in place of the process's one (null: none, the
    // next getInstance makes a new one) and answers the previous one.
    static std::shared_ptr<LibraryMgr> exchangeInstanceForTesting(std::shared_ptr<LibraryMgr> manager);

private:
    std::vector<std::unique_ptr<QvCriticalSection>> _locks;
    bool _initialized = false;
    bool _cleanedUp = false;
};

} // namespace brqcrypto::openssl
