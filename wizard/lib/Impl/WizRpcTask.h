#pragma once
// The base of the two tests that call a gateway's RPC services through the
// test library's RPC session: it writes the test's header, connects one
// neighbour and client on the caller's thread, then runs the call on the
// "WizBlockTasks" pool and ends there, telling the listener directly. Every
// outcome of the call writes exactly one "Test result:" line (the subclass's
// handleResponse). The request's timeout is the budget in whole seconds.
//
// A call ended by a lost connection (invoke answers 2014) waits at most
// kLostConnectionWaitMs for the neighbour's "dead" report and fails with its
// result, or with 2014, always with "RPC connect error, request cancelled":
// a lost connection is never a success.
//
// A failed test's result line is followed by the neighbour's last connection
// status and the result it came with (the platform's last connection failure,
// 2000 when a connection was made and then closed), so the report tells a
// refused certificate from a gateway that hung up (the call itself only ends
// at its time-out).

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/rpcapi/ClientAdaptor.h"
#include "comm/rpcapi/RpcCallRequest.h"
#include "comm/rpcapi/RpcResponse.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizTask.h"

namespace comm::wiz {
class IRpcConnectionListener;
class RpcNeighborAdaptor;
class RpcSessionAdaptor;
} // namespace comm::wiz

class WizRpcTaskBase : public WizTask
{
public:
    static constexpr uint32 kLostConnectionWaitMs = 5000;
    static constexpr int32 kMaxHeaderLength = 80;
    static constexpr int32 kMaxResultLength = 512;

    WizRpcTaskBase(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs);
    // Removes the client and the neighbour from the session (failures logged).
    ~WizRpcTaskBase() override;

    void setSession(std::shared_ptr<comm::wiz::RpcSessionAdaptor> session) { _session = std::move(session); }
    // Writes the header, connects and hands the call to the pool. eNoError, or
    // the first failure with the location appended (nothing more is written).
    QvResult start(const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                   const std::vector<uint32>& ports);
    // Ends a waiting call with 2028; a call not yet made is not made.
    void cancel() override;

protected:
    // The header's format, with %s for the server type.
    virtual const QvChar* headerFormat() const = 0;
    virtual QvResult buildRequest(std::shared_ptr<comm::rpcapi::RpcCallRequest>& request) = 0;
    // Writes the test's result line and answers the test's final result.
    virtual QvResult handleResponse(const QvResult& result, const comm::rpcapi::RpcResponsePtr& response) = 0;

    const QvString& serverType() const { return _serverType; }
    int32 requestTimeoutSeconds() const { return static_cast<int32>(timeoutMs() / 1000); }
    // On a new channel of the task's level: the line and an empty line.
    void writeResult(const QvString& line) const;
    // "<prefix> [code=%d, message=\"%s\"]" with the message's line breaks shown as "|".
    QvString failureLine(const QvString& prefix, const QvResult& result) const;
    // writeResult of the failure line, with the line "Last connection status:
    // <status> [code=%d, name=\"%s\"]" before the empty line once a neighbour
    // was made.
    void writeFailure(const QvString& prefix, const QvResult& result) const;

private:
    class StatusPart;
    class RunPart;

    QvResult _connect(const QvString& ipv4Address, const QvString& dnsName, const std::vector<uint32>& ports);
    // On the pool: the call, the disconnect, the result line and the end.
    void _run();
    QvResult _lostConnectionResult() const;
    // "Last connection status: ..." from the neighbour's status and its last status result.
    QvString _connectionStatusLine() const;

    QvString _serverType;
    std::shared_ptr<comm::wiz::RpcSessionAdaptor> _session;
    std::shared_ptr<comm::wiz::RpcNeighborAdaptor> _neighbour;
    std::shared_ptr<comm::rpcapi::ClientAdaptor> _client; // set once under _clientLock, before the run
    std::mutex _clientLock;
    std::shared_ptr<StatusPart> _status;
    std::shared_ptr<comm::wiz::IRpcConnectionListener> _statusListener;
    std::atomic<bool> _cancelRequested{false};
};

// Calls "test" of "REMOTELOGGING.1" with 2000 characters: 1999 random capital
// letters and "!". Its summary result is "QvRPC succeeded" or "QvRPC failed".
class WizRpcSecureCommTest final : public WizRpcTaskBase
{
public:
    static constexpr int32 kPayloadLength = 2000;
    using WizRpcTaskBase::WizRpcTaskBase;

    // The payload: the generator seeded with the time in seconds.
    static QvString makePayload();

protected:
    const QvChar* headerFormat() const override { return u"[TESTING SECURE COMMUNICATIONS TO: %s, QvRPC]"; }
    QvResult buildRequest(std::shared_ptr<comm::rpcapi::RpcCallRequest>& request) override;
    QvResult handleResponse(const QvResult& result, const comm::rpcapi::RpcResponsePtr& response) override;
};

// Calls "getWizardIPRanges" of "SrvrMgmt.1" and hands the probe targets of the
// answer (after the filter of private ranges) to the listener's rangesReceived.
class WizRpcIpRangeDownload final : public WizRpcTaskBase
{
public:
    WizRpcIpRangeDownload(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs,
                          std::shared_ptr<IWizRangeTaskListener> rangeListener, bool allowPrivateTargets);

protected:
    const QvChar* headerFormat() const override { return u"[DOWNLOADING IP RANGE ADDRESSES FROM: %s, QvRPC]"; }
    QvResult buildRequest(std::shared_ptr<comm::rpcapi::RpcCallRequest>& request) override;
    QvResult handleResponse(const QvResult& result, const comm::rpcapi::RpcResponsePtr& response) override;

private:
    QvResult _deliverRanges(const comm::rpcapi::RpcResponsePtr& response);

    const std::shared_ptr<IWizRangeTaskListener> _rangeListener;
    const bool _allowPrivateTargets;
};
