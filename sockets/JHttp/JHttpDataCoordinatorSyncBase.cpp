/*
 * Runs the two stages with the synchronous body stage, which fills bodyStore, and with keepBudget
 * on, so one budget covers head and body. Each end of a run goes to the data listener, when set:
 * onData with the stored body, onDataFailed with the response so far, or onDataTimedOut.
 */
#include "sockets/JHttp/JHttpDataCoordinatorSyncBase.h"

#include "sockets/JHttp/IHttpDataListener.h"
#include "sockets/JHttp/JHttpPreDataStageBase.h"
#include "sockets/JHttp/JHttpStageSyncReadBody.h"

namespace sockets::jhttp {

JHttpDataCoordinatorSyncBase::JHttpDataCoordinatorSyncBase(std::shared_ptr<JHttpPreDataStageBase> headStage,
                                                           JHttpCoordinatorBase& inner)
    : JHttpDataCoordinatorBase(std::move(headStage), inner, std::make_shared<JHttpStageSyncReadBody>(bodyStore), true)
{
}

void JHttpDataCoordinatorSyncBase::onSuccess()
{
    if (_dataListener != nullptr) _dataListener->onData(_response, bodyStore);
}

void JHttpDataCoordinatorSyncBase::onFailure(const QvResult& result)
{
    if (_dataListener != nullptr) _dataListener->onDataFailed(result, _response);
}

void JHttpDataCoordinatorSyncBase::onTimedOut()
{
    if (_dataListener != nullptr) _dataListener->onDataTimedOut();
}

} // namespace sockets::jhttp
