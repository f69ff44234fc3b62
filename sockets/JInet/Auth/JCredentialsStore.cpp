/*
 * Keeps proxy credentials in a map guarded by one mutex and answers lookups from it. When nothing
 * serves a request, it queues the request and runs the host's prompt on a small pool, one prompt
 * at a time. The prompt task's callbacks clear the running prompt, store or report the outcome to
 * every waiting request whose keys match, then start the prompt for the next unanswered request.
 * Each waiting request is a report task run by the requester's scheduler; timeouts and cancel
 * remove it from the queue. The map is read from the configuration's auth entry on load and
 * reload, and written back on invalidate and acquisition.
 */
#include "sockets/JInet/Auth/JCredentialsStore.h"

#include <algorithm>
#include <chrono>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"
#include "sockets/JInet/Auth/JAcquireCredentialsTask.h"
#include "sockets/JInet/Auth/JAcquisitionReportTask.h"
#include "sockets/JInet/Auth/JCancelAcquisitionTask.h"
#include "sockets/JInet/Auth/JCredentialsBlob.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JScheduler/QvTaskAdapter.h"

namespace sockets::jinet {
namespace {

// Name of the value inside the auth entry that holds the Base64 text; _readStoredRecords and _save
// must use the same name.
constexpr const QvChar* kDataValue = u"Data";

// A key with an empty scheme stands for "no fallback": every fallback lookup checks this first, so
// an empty fallback never matches a stored entry or a prompt.
bool hasFamily(const JCredentialsKey& key) { return key.scheme.getLength() != 0; }

// Whether a request for (key, fallbackKey) asked for what a prompt for (shownKey,
// shownFallbackKey) was about.
bool requestMatches(const JCredentialsKey& key, const JCredentialsKey& fallbackKey, const JCredentialsKey& promptKey,
                    const JCredentialsKey& promptFallbackKey)
{
    // A prompt key counts as requested when it equals the request's own key or, if there is one,
    // its fallback key. Example: a request (NTLM, realm R) with fallback (NTLM, proxy P) matches a
    // prompt whose fallback was (NTLM, proxy P), even if that prompt's realm differs.
    const auto isRequested = [&](const JCredentialsKey& wanted) {
        return key == wanted || (hasFamily(fallbackKey) && fallbackKey == wanted);
    };
    return isRequested(promptKey) || (hasFamily(promptFallbackKey) && isRequested(promptFallbackKey));
}

// The failure getCredentials reports when no entry serves the keys.
QvResult noCredentials()
{
    return QvResult::makeError(QvError::eNotFound, u"No credentials", QV_LOCATION);
}

} // namespace

// The pool can grow to two threads, so a shutdown cancel task can run beside a prompt task that is
// still showing.
JCredentialsStore::JCredentialsStore(uint32 promptCloseWaitMs)
    : _promptCloseWaitMs(promptCloseWaitMs),
      _pool(std::make_shared<QvDynamicThreadPool>(u"JCredentialsStorePool", 0, 2, 30))
{
}

JCredentialsStore::~JCredentialsStore()
{
    // With no prompt running, the pool's tasks count as ended. A zero wait only polls the running
    // prompt; if it has not finished, _stopPool does not join the pool on this thread.
    bool promptEnded = true;
    {
        std::lock_guard guard(_lock);
        if (_runningPrompt) promptEnded = _runningPrompt->waitForCompletion(0).succeeded();
    }
    _stopPool(promptEnded);
}

bool JCredentialsStore::hasCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey)
{
    std::lock_guard guard(_lock);
    return _find(key, fallbackKey) != nullptr;
}

void JCredentialsStore::getCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                       IAcquireCredentialsListener& requester)
{
    // The entry is copied under the lock, and the requester is called only after the lock is
    // released, so a requester calling back into the store does not block on the non-recursive
    // _lock.
    JUserCredentials found;
    bool present = false;
    {
        std::lock_guard guard(_lock);
        if (const StoredCredentials* entry = _find(key, fallbackKey)) {
            found.assign(entry->credentials);
            present = true;
        }
    }
    if (present) {
        requester.onCredentials(found);
    } else {
        requester.onCredentialsFailed(noCredentials());
    }
}

void JCredentialsStore::acquireCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                           jscheduler::IScheduler& scheduler, uint32 timeoutMs,
                                           IAcquireCredentialsListener& requester)
{
    // The outcome is decided under the lock and acted on after it. A served entry is delivered at
    // once, and a missing UI fails at once. Otherwise the request joins _pending, and the prompt
    // for the oldest unanswered request may start.
    JUserCredentials found;
    bool present = false;
    bool promptInstalled = false;
    std::shared_ptr<JAcquisitionReportTask> report;
    {
        std::lock_guard guard(_lock);
        if (const StoredCredentials* entry = _find(key, fallbackKey)) {
            found.assign(entry->credentials);
            present = true;
        } else if (_prompt) {
            promptInstalled = true;
            // The report refers to the store only weakly, so a waiting request does not keep the
            // store alive.
            report = std::make_shared<JAcquisitionReportTask>(key, fallbackKey, requester, weak_from_this());
            _pending.push_back(PendingRequest{report, false});
            // Called with the lock held, as _startNextPrompt requires; it does nothing while
            // another prompt runs.
            _startNextPrompt();
        }
    }
    if (present) {
        requester.onCredentials(found);
    } else if (!promptInstalled) {
        requester.onCredentialsFailed(
            QvResult::makeError(QvError::eNotInitialized, u"User credentials UI not installed", QV_LOCATION));
    } else {
        // An answer that came meanwhile has set the trigger: it runs at the next turn.
        report->start(scheduler, timeoutMs);
    }
}

// The request is found by its own key and requester only; the fallback key plays no part. Finished
// reports are skipped, so a cancel after delivery returns without effect. A prompt already running
// for the request is left running.
void JCredentialsStore::cancel(const JCredentialsKey& key, const JCredentialsKey&, jscheduler::IScheduler&,
                               IAcquireCredentialsListener& requester)
{
    std::shared_ptr<JAcquisitionReportTask> withdrawn;
    {
        std::lock_guard guard(_lock);
        const auto found = std::find_if(_pending.begin(), _pending.end(), [&](const PendingRequest& request) {
            return !request.report->isFinished() && request.report->isFor(key, requester);
        });
        if (found == _pending.end()) return;
        withdrawn = found->report;
        _pending.erase(found);
    }
    withdrawn->withdraw();
}

void JCredentialsStore::invalidate(const JCredentialsKey& key, const JCredentialsKey& fallbackKey)
{
    std::lock_guard guard(_lock);
    // The entry under the own key is erased only if it is bound to one of the two targets. The
    // entry under the fallback key is erased if it is unbound or bound to one of the two targets.
    // Example: a realm entry bound to proxy A is kept when the call carries proxy B's fallback.
    const auto eraseIfServing = [&](const JCredentialsKey& entryKey, bool foundByFallback) {
        const auto found = _credentials.find(entryKey);
        if (found != _credentials.end() && _serves(found->second, foundByFallback, key, fallbackKey)) {
            _credentials.erase(found);
        }
    };
    eraseIfServing(key, false);
    if (hasFamily(fallbackKey)) eraseIfServing(fallbackKey, true);
    // Saved even when nothing was erased, so the auth entry is rewritten from the map each time.
    _save();
}

void JCredentialsStore::setCredentialsUI(const std::shared_ptr<ICredentialsUI>& ui)
{
    std::lock_guard guard(_lock);
    // Setting nullptr makes later acquireCredentials calls fail with eNotInitialized whenever
    // nothing stored serves them.
    _prompt = ui;
}

void JCredentialsStore::setConfig(JInetConfig* config)
{
    std::lock_guard guard(_lock);
    _config = config;
}

// The auth entry is read outside the lock, and only the map replacement holds it; unlike reload,
// waiting requests are not checked.
void JCredentialsStore::load()
{
    const std::vector<JCredentialsRecord> records = _readStoredRecords();
    std::lock_guard guard(_lock);
    _replaceWithRecords(records);
}

void JCredentialsStore::reload()
{
    const std::vector<JCredentialsRecord> records = _readStoredRecords();
    std::lock_guard guard(_lock);
    _replaceWithRecords(records);
    // Null keys make every waiting request be checked against the new map, not only those matching
    // a prompt.
    _answerServedRequests(nullptr, nullptr);
}

void JCredentialsStore::shutdown()
{
    // Copies of the running prompt, UI and pool are taken under the lock, so the waits below run
    // without it; the prompt task's callbacks take that same lock.
    std::shared_ptr<QvTask> runningPrompt;
    std::shared_ptr<ICredentialsUI> prompt;
    std::shared_ptr<QvDynamicThreadPool> pool;
    {
        std::lock_guard guard(_lock);
        // A second call returns at once; _shuttingDown also keeps _startNextPrompt from queuing
        // more prompts.
        if (_shuttingDown) return;
        _shuttingDown = true;
        runningPrompt = _runningPrompt;
        prompt = _prompt;
        pool = _pool;
    }
    bool tasksEnded = true;
    if (runningPrompt) {
        // One deadline covers both waits, so time spent on the cancel task is taken from the
        // prompt's wait. Example: with 5000 ms, if the cancel task takes 1200 ms, the prompt gets
        // at most 3800 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_promptCloseWaitMs);
        const auto msLeft = [&] {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // A passed deadline yields 0 instead of a negative count cast to unsigned.
            return static_cast<uint32>(std::max<int64_t>(0, left.count()));
        };
        if (prompt) {
            // The cancel task is built on the UI and queued on the pool; if the pool refuses it,
            // only the prompt's own end is awaited.
            auto cancelTask = std::make_shared<jscheduler::QvTaskAdapter>(std::make_shared<JCancelAcquisitionTask>(prompt));
            if (pool && pool->addTask(cancelTask).succeeded()) {
                tasksEnded = cancelTask->waitForCompletion(msLeft()).succeeded();
            }
        }
        // Either wait running out marks the tasks as not ended.
        tasksEnded = runningPrompt->waitForCompletion(msLeft()).succeeded() && tasksEnded;
        if (!tasksEnded) {
            QvDebug::logMessage(2, u"sockets::jinet::JCredentialsStore::shutdown()", nullptr,
                                u"Credentials prompt did not close within %u ms", _promptCloseWaitMs);
        }
    }
    _stopPool(tasksEnded);
}

void JCredentialsStore::onAcquired(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                   const JUserCredentials& credentials, bool persist)
{
    std::lock_guard guard(_lock);
    // The running prompt is cleared first so that _startNextPrompt below may queue the next one.
    _runningPrompt.reset();
    // Both entries are bound to the proxy's target text when a fallback exists, else to the own
    // key's second text. Example: key (NTLM, realm R) with fallback (NTLM, P) stores two entries,
    // each bound to P.
    const QvString& target = hasFamily(fallbackKey) ? fallbackKey.second : key.second;
    _put(key, credentials, persist, target);
    if (hasFamily(fallbackKey)) _put(fallbackKey, credentials, persist, target);
    // Only entries with persist set are written; the others live in memory until load or reload
    // replaces the map.
    _save();
    // Only requests whose keys match this prompt are checked, and each gets the credentials only
    // if the new entries serve it.
    _answerServedRequests(&key, &fallbackKey);
    _startNextPrompt();
}

void JCredentialsStore::onCancelled(const JCredentialsKey& key, const JCredentialsKey& fallbackKey)
{
    // A cancelled prompt reaches the waiting requests as an eUserCanceled failure.
    onFailed(key, fallbackKey, QvResult(QvError::eUserCanceled));
}

void JCredentialsStore::onFailed(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                 const QvResult& result)
{
    std::lock_guard guard(_lock);
    _runningPrompt.reset();
    // Every unanswered request matching the prompt's keys is marked answered with the failure, so
    // none of them is prompted for again.
    _answerMatchingRequests(key, fallbackKey, result);
    _startNextPrompt();
}

void JCredentialsStore::onAcquisitionTimeout(const JCredentialsKey& key, const JCredentialsKey&,
                                             IAcquireCredentialsListener& requester)
{
    {
        std::lock_guard guard(_lock);
        // The requester's request is removed whether answered or not, and the timeout is reported
        // after the lock is released.
        std::erase_if(_pending, [&](const PendingRequest& request) { return request.report->isFor(key, requester); });
    }
    requester.onCredentialsTimeout();
}

const JCredentialsStore::StoredCredentials* JCredentialsStore::_find(const JCredentialsKey& key,
                                                                     const JCredentialsKey& fallbackKey) const
{
    // The own key's entry is tried first and serves when bound to either target; only then is the
    // fallback entry tried, which also serves when unbound.
    const auto found = _credentials.find(key);
    if (found != _credentials.end() && _serves(found->second, false, key, fallbackKey)) return &found->second;
    if (!hasFamily(fallbackKey)) return nullptr;
    const auto fallback = _credentials.find(fallbackKey);
    if (fallback != _credentials.end() && _serves(fallback->second, true, key, fallbackKey)) {
        return &fallback->second;
    }
    return nullptr;
}

bool JCredentialsStore::_serves(const StoredCredentials& entry, bool foundByFallback, const JCredentialsKey& key,
                                const JCredentialsKey& fallbackKey)
{
    // An unbound entry serves only when it was found under the fallback key. A bound entry serves
    // whichever key found it, if its target equals the second text of the key or of the fallback.
    if (entry.boundTarget.getLength() == 0) return foundByFallback;
    return entry.boundTarget == key.second || (hasFamily(fallbackKey) && entry.boundTarget == fallbackKey.second);
}

void JCredentialsStore::_put(const JCredentialsKey& key, const JUserCredentials& credentials, bool persist,
                             const QvString& boundTarget)
{
    // operator[] creates the entry when absent, so a repeated acquisition for the same key
    // overwrites credentials, persistence and binding.
    StoredCredentials& entry = _credentials[key];
    entry.credentials.assign(credentials);
    entry.persist = persist;
    entry.boundTarget = boundTarget;
}

std::vector<JCredentialsRecord> JCredentialsStore::_readStoredRecords() const
{
    // The config pointer is copied under the lock and the registry is read without it; callers
    // take the lock only after this returns.
    JInetConfig* config = nullptr;
    {
        std::lock_guard guard(_lock);
        config = _config;
    }
    const std::shared_ptr<QvRegEntry> entry = config ? config->getStorageAccess().openAuthInfo() : nullptr;
    // No config, no entry, or an unreadable value yields no records, which the callers turn into
    // an empty map.
    if (!entry) return {};
    QvString data;
    data.setSecure(true);
    if (entry->getString(kDataValue, data, u"").failed()) return {};
    QvMemBlock blob;
    blob.setSecure(true);
    // Decoding stops at "=" or keeps what decoded before a broken tail.
    QvBase64::decode(blob, data);
    blob.setSecure(true);
    // A last field without its zero byte still ends.
    const uint32 size = blob.getSize();
    if (blob.resize(size + 1) != QvError::eNoError) return {};
    return JCredentialsBlob::read(blob.getData(), size + 1);
}

void JCredentialsStore::_replaceWithRecords(const std::vector<JCredentialsRecord>& records)
{
    // The old map is dropped first, so entries acquired without persistence are lost on load and
    // reload.
    _credentials.clear();
    for (const JCredentialsRecord& record : records) {
        // A key already read keeps its first record.
        const auto [entry, inserted] = _credentials.try_emplace(record.key);
        if (!inserted) continue;
        entry->second.credentials.getFirst() = record.domain;
        entry->second.credentials.getSecond() = record.user;
        entry->second.credentials.getThird() = record.password;
        // Every record read back counts as persisted, so the next save writes it again.
        entry->second.persist = true;
        entry->second.boundTarget = record.boundTarget;
    }
}

void JCredentialsStore::_save() const
{
    // Reads _config directly, which is why callers must hold the lock.
    const std::shared_ptr<QvRegEntry> entry = _config ? _config->getStorageAccess().openAuthInfo() : nullptr;
    if (!entry) return;
    QvMemStore blob;
    blob.setSecure(true);
    for (const auto& [key, stored] : _credentials) {
        if (!stored.persist) continue;
        JCredentialsRecord record;
        record.key = key;
        record.user = stored.credentials.getSecond();
        record.password = stored.credentials.getThird();
        record.domain = stored.credentials.getFirst();
        record.boundTarget = stored.boundTarget;
        // An append failure abandons the save, leaving the stored value as it was.
        if (JCredentialsBlob::append(blob, record).failed()) return;
    }
    QvString data;
    data.setSecure(true);
    // An empty blob is not encoded, and the empty text is written as the value.
    if (blob.getSize() != 0 && QvBase64::encode(data, blob.getData(), blob.getSize(), 0).failed()) return;
    entry->setString(kDataValue, data);
}

void JCredentialsStore::_answerServedRequests(const JCredentialsKey* acquiredKey,
                                              const JCredentialsKey* acquiredFallbackKey)
{
    // Finished reports are dropped first, so the loop only looks at live requests.
    std::erase_if(_pending, [](const PendingRequest& request) { return request.report->isFinished(); });
    for (PendingRequest& request : _pending) {
        if (request.answered) continue;
        const JCredentialsKey& key = request.report->getKey();
        const JCredentialsKey& fallbackKey = request.report->getFallbackKey();
        // With acquired keys, requests not about that prompt are left waiting even if the map now
        // serves them; reload passes null to check them all.
        if (acquiredKey != nullptr && !requestMatches(key, fallbackKey, *acquiredKey, *acquiredFallbackKey)) continue;
        const StoredCredentials* entry = _find(key, fallbackKey);
        if (entry == nullptr) continue;
        request.report->answer(QvResult(QvError::eNoError), &entry->credentials);
        // Marked so that a later answer, failure or prompt skips it.
        request.answered = true;
    }
}

void JCredentialsStore::_answerMatchingRequests(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                                const QvResult& result)
{
    std::erase_if(_pending, [](const PendingRequest& request) { return request.report->isFinished(); });
    for (PendingRequest& request : _pending) {
        if (request.answered) continue;
        if (!requestMatches(request.report->getKey(), request.report->getFallbackKey(), key, fallbackKey)) continue;
        request.report->answer(result, nullptr);
        request.answered = true;
    }
}

void JCredentialsStore::_startNextPrompt()
{
    // The loop repeats only when queuing fails: each failure answers the matching requests, so the
    // next pass takes another request until one is queued or none remain.
    while (!_shuttingDown && !_runningPrompt && _prompt && _pool) {
        const auto next = std::find_if(_pending.begin(), _pending.end(), [](const PendingRequest& request) {
            return !request.answered && !request.report->isFinished();
        });
        if (next == _pending.end()) return;
        // The keys are copied because _answerMatchingRequests below rearranges _pending, which
        // would invalidate references into it.
        const JCredentialsKey key = next->report->getKey();
        const JCredentialsKey fallbackKey = next->report->getFallbackKey();
        auto prompt = std::make_shared<jscheduler::QvTaskAdapter>(
            std::make_shared<JAcquireCredentialsTask>(key, fallbackKey, _prompt, weak_from_this()));
        const QvResult queued = _pool->addTask(prompt);
        if (queued.succeeded()) {
            // Kept so that the prompt callbacks can clear it and shutdown and the destructor can
            // wait on it.
            _runningPrompt = prompt;
            return;
        }
        // Without a pool thread nobody will answer these requests but their failure.
        _answerMatchingRequests(key, fallbackKey, queued);
    }
}

void JCredentialsStore::_stopPool(bool tasksEnded)
{
    std::shared_ptr<QvDynamicThreadPool> pool;
    {
        std::lock_guard guard(_lock);
        // Moving the pool out leaves a later _stopPool, such as the destructor's after shutdown,
        // with an empty pointer.
        pool = std::move(_pool);
    }
    // The store's last owner may be its own prompt task, on a worker of the pool.
    if (tasksEnded) {
        stopAndReleasePool(std::move(pool));
        return;
    }
    // Stopping joins the worker that still shows the prompt: it must not hold up the caller.
    stopPoolInBackground(std::move(pool));
}

} // namespace sockets::jinet
