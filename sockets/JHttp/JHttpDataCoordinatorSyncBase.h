#pragma once
// A download whose whole body is read into a store (at most 1 MiB unless a length is
// announced) under a budget that covers the body too, reported to an IHttpDataListener.

#include <memory>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JHttp/JHttpDataCoordinatorBase.h"

namespace sockets::jhttp {

class IHttpDataListener;
class JHttpStageSyncReadBody;

// Holds the store in a base listed first, so it is built before the body stage over it.
struct JHttpBodyStoreHolder
{
    QvMemStore bodyStore;
};

class JHttpDataCoordinatorSyncBase : private JHttpBodyStoreHolder, public JHttpDataCoordinatorBase
{
public:
    JHttpDataCoordinatorSyncBase(std::shared_ptr<JHttpPreDataStageBase> headStage, JHttpCoordinatorBase& inner);

    // Not owned.
    void setListener(IHttpDataListener* listener) { _dataListener = listener; }
    QvMemStore& body() { return bodyStore; }

protected:
    void onSuccess() override;
    void onFailure(const QvResult& result) override;
    void onTimedOut() override;

private:
    IHttpDataListener* _dataListener = nullptr;
};

} // namespace sockets::jhttp
