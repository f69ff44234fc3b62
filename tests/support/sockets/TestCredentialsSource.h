/*
 * A key-to-entry map behind one mutex answers getCredentials synchronously on the caller's thread;
 * acquireCredentials simply forwards to it and ignores its scheduler and uint32 arguments. A
 * lookup tries the key first, then the fallback key, but only when the fallback's scheme is
 * non-empty. invalidate erases both keys, so later requests for them fail with eNotFound until the
 * test adds them again. System mode bypasses the map entirely.
 */
#pragma once
// A credentials source for tests of the authentication sessions: it answers from a
// map of keys to (domain, user, password), or with the user's own credentials, and
// records the keys it was asked to invalidate and the cancels. Never prompts.
// Thread-safe, so the test thread can read what a scheduler thread did.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"
#include "sockets/JInet/Auth/ICredentialsSource.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"
#include "sockets/JInet/Auth/JUserCredentials.h"

namespace sockets::jinet::test {

class TestCredentialsSource final : public ICredentialsSource
{
public:
    // Fills the first, second and third fields of the returned credentials, in that order.
    struct Entry
    {
        QvString domain;
        QvString user;
        QvString password;
    };

    // Leaves the domain empty and replaces any existing entry under the same key.
    void add(const JCredentialsKey& key, const QvString& user, const QvString& password)
    {
        std::lock_guard<std::mutex> guard(_lock);
        _entries[key] = Entry{QvString(), user, password};
    }
    // Every request is answered with onSystemCredentials.
    void answerWithSystemCredentials() { _system = true; }

    // In system mode every key counts as present.
    bool hasCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) override
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _system || _find(key, fallbackKey) != nullptr;
    }
    void getCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                        IAcquireCredentialsListener& requester) override
    {
        // System mode answers before the request log is written, so such requests never appear in
        // requestedKeys.
        if (_system) {
            requester.onSystemCredentials();
            return;
        }
        JUserCredentials credentials;
        bool found = false;
        {
            // The entry is copied out under the lock, and the listener is called only after the
            // lock is released. A listener that calls back into this source, for example
            // invalidate, therefore does not relock the non-recursive mutex.
            std::lock_guard<std::mutex> guard(_lock);
            // Both keys are logged even when the fallback is not used for the lookup.
            _requestedKeys.push_back(key);
            _requestedKeys.push_back(fallbackKey);
            if (const Entry* entry = _find(key, fallbackKey)) {
                credentials.getFirst() = entry->domain;
                credentials.getSecond() = entry->user;
                credentials.getThird() = entry->password;
                found = true;
            }
        }
        if (found) {
            requester.onCredentials(credentials);
        } else {
            // When no entry is found the request fails at once with eNotFound; it never prompts.
            requester.onCredentialsFailed(QvResult(QvError::eNotFound, u"No credentials"));
        }
    }
    void acquireCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey, jscheduler::IScheduler&,
                            uint32, IAcquireCredentialsListener& requester) override
    {
        getCredentials(key, fallbackKey, requester);
    }
    void cancel(const JCredentialsKey&, const JCredentialsKey&, jscheduler::IScheduler&,
                IAcquireCredentialsListener&) override
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Only counted: every request has already been answered synchronously, so there is nothing
        // pending to stop.
        ++_cancels;
    }
    void invalidate(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) override
    {
        std::lock_guard<std::mutex> guard(_lock);
        _invalidated.push_back(key);
        _invalidated.push_back(fallbackKey);
        // Erasing a key that is absent does nothing, so invalidating twice is harmless.
        _entries.erase(key);
        _entries.erase(fallbackKey);
    }

    std::vector<JCredentialsKey> invalidated()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _invalidated;
    }
    // Key and fallback key of every getCredentials, in pairs.
    std::vector<JCredentialsKey> requestedKeys()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _requestedKeys;
    }
    int cancels()
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _cancels;
    }

private:
    const Entry* _find(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) const
    {
        auto found = _entries.find(key);
        // An empty fallback scheme disables the fallback lookup. For example, if the key is
        // missing and the fallback scheme is empty, the result is nullptr even when an entry
        // exists under the fallback key.
        if (found == _entries.end() && fallbackKey.scheme.getLength() != 0) found = _entries.find(fallbackKey);
        // The pointer refers into the map, so callers use it only while holding the lock.
        return found == _entries.end() ? nullptr : &found->second;
    }

    std::mutex _lock;
    bool _system = false;
    std::map<JCredentialsKey, Entry> _entries;
    std::vector<JCredentialsKey> _invalidated;
    std::vector<JCredentialsKey> _requestedKeys;
    int _cancels = 0;
};

} // namespace sockets::jinet::test
