/*
 * Keeps one process-wide LibraryMgr behind a critical section and drives its life: getInstance
 * creates and starts it on first call, and tests may swap it. Starting fills one QvCriticalSection
 * per OpenSSL static lock and installs lockingCallback. That static callback looks up the current
 * manager under the section and forwards to handleLockRequest, where misuse or a bad lock number
 * fails the contract; otherwise section n is entered or left.
 */
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"

#include <cstdlib>
#include <new>

#include <openssl/crypto.h>
#include <openssl/err.h>

#include "runtime/Shared/Debugging/QvContract.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"

namespace brqcrypto::openssl {

namespace {

// The process's manager and the section that guards it. Made on first use, so
// that a user running during static initialisation finds them, and never
// destroyed: objects in other statics may use OpenSSL while the process exits,
// and the manager's clean-up logs, which must not run after the thread's log
// state is gone.
struct ManagerSingleton
{
    QvCriticalSection section;
    std::shared_ptr<LibraryMgr> manager;
};

ManagerSingleton& singleton()
{
    static ManagerSingleton* const instance = new ManagerSingleton();
    return *instance;
}

} // namespace

std::shared_ptr<LibraryMgr> LibraryMgr::getInstance()
{
    ManagerSingleton& state = singleton();
    // The section is held through creation and start, so two threads making the first call at once
    // get one manager.
    QvCriticalSectionLock guard(state.section);
    if (state.manager == nullptr) {
        LibraryMgr* created = new (std::nothrow) LibraryMgr();
        if (created == nullptr) {
            QvContract::fail(QV_LOCATION);
        }
        state.manager.reset(created);
        const QvResult started = state.manager->_initializeAndStart();
        if (started.getCode() != QvError::eNoError) {
            started.logError(u"OpenSSL LibraryMgr initialization failed.");
            std::abort();
        }
    }
    return state.manager;
}

std::shared_ptr<LibraryMgr> LibraryMgr::exchangeInstanceForTesting(std::shared_ptr<LibraryMgr> manager)
{
    ManagerSingleton& state = singleton();
    QvCriticalSectionLock guard(state.section);
    // After the swap, manager holds the previous one; the caller receives it after the guard is
    // released, so a previous manager the caller drops is cleaned up outside the section.
    state.manager.swap(manager);
    return manager;
}

LibraryMgr::LibraryMgr() = default;

LibraryMgr::~LibraryMgr()
{
    const QvResult result = _shutdownAndCleanup();
    if (result.failed()) result.logError(u"Error shutting down and cleaning up the openssl library.");
}

bool LibraryMgr::isInitialized() const
{
    return _initialized && !_cleanedUp;
}

QvResult LibraryMgr::_initializeAndStart()
{
    QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"brqcrypto::openssl::LibraryMgr::_initializeAndStart()");
    // A manager that was cleaned up stays down: a second start answers success without making
    // sections.
    if (_initialized || _cleanedUp) return QvResult(QvError::eNoError);

    const int lockCount = CRYPTO_num_locks();
    for (int i = 0; i < lockCount; ++i) {
        // Sections made before a failed allocation stay in _locks; the callback is installed and
        // _initialized set only after all of them succeed.
        std::unique_ptr<QvCriticalSection> section(new (std::nothrow) QvCriticalSection());
        if (section == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        _locks.push_back(std::move(section));
    }
    CRYPTO_set_locking_callback(&LibraryMgr::lockingCallback);
    _initialized = true;
    return QvResult(QvError::eNoError);
}

QvResult LibraryMgr::_shutdownAndCleanup()
{
    QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"brqcrypto::openssl::LibraryMgr::_shutdownAndCleanup()");
    if (_initialized && !_cleanedUp) {
        ERR_free_strings();
        // The callback is removed before the sections are deleted, so OpenSSL never enters a
        // section that no longer exists.
        CRYPTO_set_locking_callback(nullptr);
        _locks.clear();
        _cleanedUp = true;
    }
    return QvResult(QvError::eNoError);
}

void LibraryMgr::lockingCallback(int32 mode, int32 n, const char* file, int32 line)
{
    // The pointer is copied under the singleton's section and that section released before
    // locking, so the manager stays alive for this call even if exchangeInstanceForTesting
    // replaces it, and OpenSSL's locks are never taken while the section is held.
    std::shared_ptr<LibraryMgr> manager;
    {
        ManagerSingleton& state = singleton();
        QvCriticalSectionLock guard(state.section);
        manager = state.manager;
    }
    if (manager == nullptr) {
        // No manager at all is the same misuse as an uninitialised one.
        LibraryMgr unstarted;
        // The stack manager is uninitialised, so handleLockRequest reports "before initialization"
        // and fails the contract.
        unstarted.handleLockRequest(mode, n, file, line);
        return;
    }
    manager->handleLockRequest(mode, n, file, line);
}

void LibraryMgr::handleLockRequest(int32 mode, int32 n, const char* file, int32 line)
{
    const char* sourceFile = file != nullptr ? file : "";
    if (!_initialized || _cleanedUp) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        const QvChar* what = !_initialized ? u"before initialization" : u"after cleanup";
        QvDebug::logMessage(3, nullptr, nullptr, u"%s : openssl file <%S> line <%d> called us %s.", location.getText(),
                            sourceFile, line, what);
        QvDebug::logAssertionFormat(u"openssl file <%S> line <%d> called us %s.", location.getText(), sourceFile, line,
                                    what);
        QvContract::fail(QV_LOCATION);
    }
    // n must index an existing section: with one lock only n = 0 passes.
    if (n < 0 || static_cast<std::size_t>(n) >= _locks.size()) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        QvDebug::logMessage(3, nullptr, nullptr,
                            u"%s : openssl file <%S> line <%d> called us with invalid lock number<%d> out of <.%Iu> locks.",
                            location.getText(), sourceFile, line, n, _locks.size());
        QvDebug::logAssertionFormat(u"Invalid lock number <%d> out of <%Iu>.", location.getText(), n, _locks.size());
        QvContract::fail(QV_LOCATION);
    }
    // Any mode without the CRYPTO_LOCK bit, such as CRYPTO_UNLOCK alone, leaves the section.
    if ((mode & CRYPTO_LOCK) != 0) {
        _locks[static_cast<std::size_t>(n)]->lock();
    } else {
        _locks[static_cast<std::size_t>(n)]->unlock();
    }
}

} // namespace brqcrypto::openssl
