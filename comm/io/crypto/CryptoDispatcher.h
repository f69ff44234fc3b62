#pragma once
// The threaded handlers' link to the crypto executor: requests leave through
// queue 2 of the calling thread, executed requests come back as messages of
// kind 5 to the thread that made the dispatcher, which hands each to the
// listener registered for its handle. Registration, removal and lookup all
// happen on that thread, so the map takes no lock.

#include <memory>
#include <unordered_map>

#include "comm/io/crypto/CryptoRequest.h"
#include "comm/queues/MessageDelegate.h"

namespace comm::io::crypto {

class CryptoExecutor;

class ICryptoResponseListener
{
public:
    virtual ~ICryptoResponseListener() = default;
    virtual void handleResponse(const CryptoRequest& response) = 0;
};

class CryptoDispatcher
{
public:
    // On the thread that will receive the responses (it needs a queues
    // service): 2000, 2004, or the failure to reach the queues or the executor.
    static int32 create(std::shared_ptr<CryptoDispatcher>& out);

    CryptoDispatcher() = default;
    virtual ~CryptoDispatcher();
    CryptoDispatcher(const CryptoDispatcher&) = delete;
    CryptoDispatcher& operator=(const CryptoDispatcher&) = delete;

    // Hands the response to its handle's listener; unknown handles are dropped.
    void handleMessage(const std::shared_ptr<queues::IQueueMessage>& message);
    // 2002 without a handle; else the post to queue 2 of the calling thread
    // (its failure), or 2000.
    int32 postRequest(int32 command, const std::shared_ptr<ICryptoHandle>& handle, std::shared_ptr<QvMemStore> data);
    // 2002 without a handle or listener; 2009 for a handle registered already.
    // The listener is held weakly.
    int32 registerHandle(const std::shared_ptr<ICryptoHandle>& handle,
                         const std::shared_ptr<ICryptoResponseListener>& listener);
    // 2002 without a handle; else 2000, registered or not.
    int32 unregisterHandle(const std::shared_ptr<ICryptoHandle>& handle);

private:
    std::unordered_map<const ICryptoHandle*, std::weak_ptr<ICryptoResponseListener>> _listeners;
    std::shared_ptr<queues::MessageDelegate> _delegate;
    std::shared_ptr<CryptoExecutor> _executor;
    uint32 _replyQueue = 0;
};

} // namespace comm::io::crypto
