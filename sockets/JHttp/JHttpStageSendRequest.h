#pragma once
// Sends a request over the plan's socket: its wire stream (JHttpRequest::createReader)
// is pumped into the socket block by block; a block the socket takes only in part is
// held, its written bytes dropped, and its rest goes out before the stream is read
// again. Completes once everything left the socket; an optional idle time-out is
// restarted on progress.
//
// Failures (code eHTTPError 4004, lower layer's message kept): "Failed to read HTTP
// request", "Failed to send HTTP request", "Failed to register socket for write
// monitoring"; a failed flush unchanged.

#include <memory>

#include "sockets/JScheduler/ISocketEvent.h"
#include "sockets/JScheduler/JTimeoutHelper.h"
#include "sockets/JScheduler/Readers/IAsyncSourceReader.h"
#include "sockets/JScheduler/Stages/JConnectorStageBase.h"

namespace sockets::jhttp {

class JHttpRequest;

class JHttpStageSendRequest final : public jinet::JConnectorStageBase,
                                    public jscheduler::IAsyncSourceReaderListener,
                                    public jscheduler::ISocketEvent,
                                    public jscheduler::JTimeoutHelper
{
public:
    JHttpStageSendRequest() : JConnectorStageBase(jinet::JStageKind::eNoKindBits) {}

    // Builds the wire stream now (the request is changed by it); its failure.
    QvResult setRequest(JHttpRequest& request);
    void setTimeout(uint32 ms) { _idleTimeoutMs = ms; }
    uint64 getBytesSent() const { return _bytesSent; }

    void start(jscheduler::IScheduler& scheduler) override;
    void cancel() override;
    void reportComplete() override;
    void reportFailure(const QvResult& result) override;
    void reportTimeout() override;
    void handleTimeout() override { reportTimeout(); }

    void onDataAvailable() override;
    void onSocketEvent(const std::shared_ptr<jscheduler::JSocket>& socket, uint32 readiness) override;

protected:
    void onSocketReady() override;

private:
    // One step of the pump; false when it must wait or the stage ended.
    bool _pumpStep();
    void _pump();
    QvResult _watchForWriting();
    void _stopWatching();
    void _restartIdleTimeout();
    void _endWork();

    std::shared_ptr<jscheduler::IAsyncSourceReader> _stream;
    // The block the socket took in part: its rest is what goes out next.
    std::shared_ptr<jscheduler::JAsyncBuffer> _heldBlock;
    uint32 _idleTimeoutMs = 0;
    uint64 _bytesSent = 0;
    bool _streamExhausted = false;
    bool _ended = false;
};

} // namespace sockets::jhttp
