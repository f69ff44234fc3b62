/*
 * Runs one RPC call as a wizard test in two stages. On the caller's thread, start writes the
 * header, and _connect builds the neighbour for the DNS name and IPv4 address, creates the client,
 * attaches a StatusPart listener and connects; a RunPart then goes to the host's blocking pool.
 * There _run builds the subclass's request, invokes it, detaches the listener, disconnects and
 * lets the subclass's handleResponse write the result. The task then removes itself from the host
 * and tells its listener. cancel may come from another thread at any point and reaches the client
 * through _clientLock, and the destructor undoes the client and neighbour registrations.
 */
#include "wizard/lib/Impl/WizRpcTask.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Threads/QvTask.h"
#include "wizard/lib/Impl/IWizTaskHost.h"
#include "wizard/lib/Impl/WizHost.h"
#include "wizard/lib/Impl/WizProbeListParser.h"
#include "wizard/lib/Impl/WizProbeTargetFilter.h"
#include "wizard/lib/Report/WizReportChannel.h"
#include "wizard/lib/Report/WizReportSummary.h"
#include "wizard/lib/Rpc/RpcConnectionListenerAdapter.h"
#include "wizard/lib/Rpc/RpcSessionAdaptor.h"

using comm::rpcapi::RpcCallRequest;
using comm::rpcapi::RpcResponsePtr;

namespace {

// Every report line of these tests uses this index: the header, the result and status lines, and
// the empty lines after them.
constexpr uint32 kRpcTestIndex = 1;
constexpr int32 kPriorityClass = 1;
constexpr int32 kDeliveryMode = 0;
constexpr const QvChar* kLostConnectionMessage = u"RPC connect error, request cancelled";

// Replaces each line break with "|" so a multi-line message, such as one with appended causes,
// stays on the failure line; for example "a\nb" becomes "a|b".
QvString oneLine(const QvChar* message)
{
    QvString text(message);
    text.replaceAll(QvString(u"\n"), QvString(u"|"));
    return text;
}

} // namespace

// Keeps, for the waiting call, the result of the neighbour's first "dead"
// report (status 3).
class WizRpcTaskBase::StatusPart final : public comm::wiz::IRpcConnectionListener
{
public:
    // Only the first status-3 report is kept, so a later dead report cannot change the result a
    // waiter sees. Every report of any status wakes the waiters, who recheck the predicate after
    // the lock is released.
    void connectionStatusChanged(int32, int32 status, int32 result) override
    {
        {
            std::lock_guard guard(_lock);
            if (status == kDeadStatus && !_deadResult) _deadResult = result;
        }
        _changed.notify_all();
    }

    // The dead report's result, when one comes within the time.
    bool waitForDead(std::chrono::milliseconds timeout, int32& result)
    {
        std::unique_lock guard(_lock);
        // The predicate is checked before any waiting, so a dead report that came earlier is found
        // at once. False means none came within the timeout, and result is then left untouched.
        if (!_changed.wait_for(guard, timeout, [this] { return _deadResult.has_value(); })) return false;
        result = *_deadResult;
        return true;
    }

private:
    static constexpr int32 kDeadStatus = 3;

    std::mutex _lock;
    std::condition_variable _changed;
    std::optional<int32> _deadResult;
};

// The call of a test on the "WizBlockTasks" pool.
class WizRpcTaskBase::RunPart final : public QvTask
{
public:
    // The run part owns a shared pointer to the test, so the test lives as long as the run part
    // does, even after the host drops it.
    explicit RunPart(std::shared_ptr<WizRpcTaskBase> task) : QvTask(u"WizRpc", 0), _task(std::move(task)) {}

    // The test's own outcome goes to its listener from _run, so the pool always sees eNoError.
    void run(QvResult& result, QvThread&) override
    {
        _task->_run();
        result = QvResult(QvError::eNoError);
    }

private:
    const std::shared_ptr<WizRpcTaskBase> _task;
};

WizRpcTaskBase::WizRpcTaskBase(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs)
    : WizTask(std::move(host), kLevelRpc, budgetMs)
{
}

// The client is removed before the neighbour, and each removal first needs that object's id. A
// removal answering eNotFound counts as already done and is not logged. Nothing is removed when no
// session or neighbour was ever made.
WizRpcTaskBase::~WizRpcTaskBase()
{
    if (_neighbour && _client) {
        int32 clientId = 0;
        if (qvFailed(_client->getClientId(clientId))) {
            QvResult::logResult(3, QvResult(QvError::eBadStatus, u"Error getting the RPC client id"), QV_LOCATION);
        } else {
            const int32 removed = _neighbour->removeClient(clientId);
            if (qvFailed(removed) && removed != QvError::eNotFound)
                QvResult::logResult(3, QvResult(removed, u"Error removing RPC client"), QV_LOCATION);
        }
    }
    if (_session && _neighbour) {
        int32 neighbourId = 0;
        if (qvFailed(_neighbour->getId(neighbourId))) {
            QvResult::logResult(3, QvResult(QvError::eBadStatus, u"Error getting the RPC neighbour id"), QV_LOCATION);
        } else {
            const int32 removed = _session->removeNeighbor(neighbourId);
            if (qvFailed(removed) && removed != QvError::eNotFound)
                QvResult::logResult(3, QvResult(removed, u"Error removing RPC neighbor"), QV_LOCATION);
        }
    }
}

QvResult WizRpcTaskBase::start(const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                               const std::vector<uint32>& ports)
{
    // The server type is kept for the subclass's result lines. The header, cut to
    // kMaxHeaderLength, and an empty line go to the task's channel before any connection attempt.
    _serverType = serverType;
    QvString header;
    header.formatLimited(kMaxHeaderLength, headerFormat(), _serverType.getText());
    channel()->write(header, kRpcTestIndex, false);
    channel()->write(QvString(), kRpcTestIndex, false);

    QvResult result = _connect(ipv4Address, dnsName, ports);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    // The run part needs an owning pointer, cast down from the WizTask pointer that
    // shared_from_this gives. The test must therefore already be owned by a shared_ptr when start
    // is called, as it is when made with make_shared.
    const auto self = std::static_pointer_cast<WizRpcTaskBase>(shared_from_this());
    result = host()->runBlocking(std::make_shared<RunPart>(self));
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult WizRpcTaskBase::_connect(const QvString& ipv4Address, const QvString& dnsName,
                                  const std::vector<uint32>& ports)
{
    // setSession must be called before start; otherwise the start fails here, before any neighbour
    // exists.
    if (!_session) return QvResult::makeError(QvError::ePreconditionFailed, u"No RPC session", QV_LOCATION);
    // The DNS name is the host, the expected certificate name and the name list;
    // the IPv4 text is where the gateway is reached.
    comm::config::ServerAddresses addresses;
    addresses.addresses = {dnsName};
    addresses.names = {dnsName};
    addresses.ips = {ipv4Address};
    // Ports are cast to 16 bits in the caller's order, so a value above 65535 keeps only its low
    // 16 bits; for example 65536 becomes 0.
    for (const uint32 port : ports) addresses.ports.push_back(static_cast<uint16>(port));

    // The session call sets _neighbour. From then on the destructor treats the neighbour as made,
    // even if a later step here fails.
    int32 code = _session->createNeighbor(addresses, _neighbour);
    if (qvFailed(code)) return QvResult(code, u"Cannot create the RPC neighbour");
    std::shared_ptr<comm::rpcapi::ClientAdaptor> client;
    code = _neighbour->createClient(client);
    if (qvFailed(code)) return QvResult(code, u"Cannot create the RPC client");
    {
        // cancel may come from another thread as soon as the task is submitted.
        const std::lock_guard guard(_clientLock);
        _client = client;
    }
    // Listening starts before connect, so any status report of this connection can reach
    // StatusPart.
    _status = std::make_shared<StatusPart>();
    _statusListener = std::make_shared<comm::wiz::RpcConnectionListenerAdapter>(_status);
    code = _neighbour->addListener(_statusListener);
    if (qvFailed(code)) return QvResult(code, u"Cannot listen to the RPC neighbour");
    code = _neighbour->connect();
    if (qvFailed(code)) return QvResult(code, u"Cannot connect the RPC neighbour");
    return QvResult(QvError::eNoError);
}

void WizRpcTaskBase::cancel()
{
    // The flag stops a call not yet begun. The client is copied under _clientLock and cancelled
    // after the lock is dropped, so the lock is not held across the client's cancel.
    _cancelRequested = true;
    std::shared_ptr<comm::rpcapi::ClientAdaptor> client;
    {
        const std::lock_guard guard(_clientLock);
        client = _client;
    }
    if (client) client->cancel();
}

void WizRpcTaskBase::_run()
{
    RpcResponsePtr response;
    std::shared_ptr<RpcCallRequest> request;
    QvResult result(QvError::eNoError);
    // A cancelled test still detaches, disconnects and writes its result line, with eUserCanceled
    // as the outcome.
    if (_cancelRequested) {
        result = QvResult(QvError::eUserCanceled, u"RPC call cancelled");
    } else {
        result = buildRequest(request);
    }
    if (result.succeeded()) {
        // eEnd is turned into the lost-connection result, which may wait for the neighbour's dead
        // report. Any other failing code is kept, with a message naming the service and procedure.
        const int32 code = _client->invoke(request, response);
        if (code == QvError::eEnd) {
            result = _lostConnectionResult();
        } else if (qvFailed(code)) {
            result = QvResult(code, u"RPC call of %s.%s failed", request->service().getText(),
                              request->procedure().getText());
        }
    }
    // These steps run on every path, whether cancelled, failed or not, before the subclass handles
    // the result.
    _neighbour->removeListener(_statusListener);
    _neighbour->disconnect();
    result = handleResponse(result, response);

    // The local pointer keeps the test alive until _run returns, since removing it from the host
    // may drop the host's reference; the listener is told only after that removal.
    const std::shared_ptr<WizTask> self = shared_from_this();
    host()->removeTask(this);
    if (listener()) listener()->handleFinished(result);
}

QvResult WizRpcTaskBase::_lostConnectionResult() const
{
    // The neighbour closes its clients before it reports "dead": wait for the report.
    int32 deadResult = QvError::eEnd;
    // If no dead report comes within kLostConnectionWaitMs, or the report's result is not a
    // failure, the outcome stays eEnd. For example, a dead report carrying failing code X makes X
    // the test's code, while one carrying eNoError still gives eEnd.
    if (!_status->waitForDead(std::chrono::milliseconds(kLostConnectionWaitMs), deadResult) || !qvFailed(deadResult))
        deadResult = QvError::eEnd;
    return QvResult(deadResult, kLostConnectionMessage);
}

void WizRpcTaskBase::writeResult(const QvString& line) const
{
    const std::shared_ptr<WizReportChannel> resultChannel = createChannel();
    resultChannel->write(line, kRpcTestIndex, false);
    resultChannel->write(QvString(), kRpcTestIndex, false);
}

QvString WizRpcTaskBase::failureLine(const QvString& prefix, const QvResult& result) const
{
    QvString line;
    line.formatLimited(kMaxResultLength, u"%s [code=%d, message=\"%s\"]", prefix.getText(), result.getCode(),
                       oneLine(result.getMessage()).getText());
    return line;
}

void WizRpcTaskBase::writeFailure(const QvString& prefix, const QvResult& result) const
{
    const std::shared_ptr<WizReportChannel> resultChannel = createChannel();
    resultChannel->write(failureLine(prefix, result), kRpcTestIndex, false);
    if (_neighbour) resultChannel->write(_connectionStatusLine(), kRpcTestIndex, false);
    resultChannel->write(QvString(), kRpcTestIndex, false);
}

QvString WizRpcTaskBase::_connectionStatusLine() const
{
    // The status indexes this table from 0 to 3. Any other value, for example 7 or -1, shows as
    // "unknown", and the status result's code and code name follow it.
    static constexpr const QvChar* kStatusTexts[] = {u"connected", u"closed when idle", u"not connected", u"refused"};
    int32 status = 0;
    int32 statusResult = QvError::eNoError;
    _neighbour->getConnectionStatus(status);
    _neighbour->getLastStatusResult(statusResult);
    const bool known = status >= 0 && status < static_cast<int32>(std::size(kStatusTexts));
    QvString line;
    line.formatLimited(kMaxResultLength, u"Last connection status: %s [code=%d, name=\"%s\"]",
                       known ? kStatusTexts[status] : u"unknown", statusResult, QvResult::getCodeName(statusResult));
    return line;
}

QvString WizRpcSecureCommTest::makePayload()
{
    // The string starts as 2000 "!" characters and all but the last position are overwritten, so
    // rand()%26 fills the rest with 'A' to 'Z'. Because of the seed, two payloads made in the same
    // second are equal.
    std::string letters(kPayloadLength, '!');
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int32 i = 0; i < kPayloadLength - 1; ++i) letters[i] = static_cast<char>('A' + std::rand() % 26);
    return QvString(letters.c_str());
}

QvResult WizRpcSecureCommTest::buildRequest(std::shared_ptr<RpcCallRequest>& request)
{
    QvContainer params;
    // The payload travels as the string parameter "x". A failure to set it, or to make the
    // request, returns with this location.
    QvResult result = params.setString(u"x", makePayload());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // The timeout is the budget in whole seconds, so a 2500 ms budget gives 2 and a budget under
    // 1000 ms gives 0.
    result = RpcCallRequest::make(QvString(u"REMOTELOGGING.1"), QvString(u"test"), params, nullptr,
                                  requestTimeoutSeconds(), kPriorityClass, kDeliveryMode, request);
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

// The response itself is not read; only the call's result decides. Both outcomes set the summary,
// and a failure writes the failure and status lines and returns before the success line.
QvResult WizRpcSecureCommTest::handleResponse(const QvResult& result, const RpcResponsePtr&)
{
    QvString line;
    if (result.succeeded()) {
        summary()->setSecureCommResult(QvString(u"QvRPC succeeded"));
        line.formatLimited(kMaxResultLength, u"Test result: %s connection tested successfully",
                           serverType().getText());
    } else {
        summary()->setSecureCommResult(QvString(u"QvRPC failed"));
        QvString prefix;
        prefix.formatLimited(kMaxResultLength, u"Test result: Failed testing the %s connection",
                             serverType().getText());
        writeFailure(prefix, result);
        return result;
    }
    writeResult(line);
    return result;
}

WizRpcIpRangeDownload::WizRpcIpRangeDownload(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs,
                                             std::shared_ptr<IWizRangeTaskListener> rangeListener,
                                             bool allowPrivateTargets)
    : WizRpcTaskBase(std::move(host), budgetMs),
      _rangeListener(std::move(rangeListener)),
      _allowPrivateTargets(allowPrivateTargets)
{
}

QvResult WizRpcIpRangeDownload::buildRequest(std::shared_ptr<RpcCallRequest>& request)
{
    // The range request carries an empty parameter container.
    const QvResult result = RpcCallRequest::make(QvString(u"SrvrMgmt.1"), QvString(u"getWizardIPRanges"),
                                                 QvContainer(), nullptr, requestTimeoutSeconds(), kPriorityClass,
                                                 kDeliveryMode, request);
    return result.failed() ? QvResult::errorReturned(result, QV_LOCATION) : result;
}

QvResult WizRpcIpRangeDownload::_deliverRanges(const RpcResponsePtr& response)
{
    // The answer is read in order: its params, the "qvResult" result, the "params" container, then
    // the "WizardIPRanges" string, which is parsed and filtered. The first failing step ends the
    // delivery with its location.
    if (!response) return QvResult::makeError(QvError::ePreconditionFailed, u"No RPC response", QV_LOCATION);
    QvContainer answer;
    QvResult result = response->getParams(answer);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvResult served(QvError::eNoError);
    result = answer.getResult(u"qvResult", served);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // A call that completed, but whose server reports a failing qvResult, fails the test with the
    // server's result.
    if (served.failed()) return QvResult::errorReturned(served, QV_LOCATION);
    QvContainer params;
    result = answer.getContainer(u"params", params);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvString text;
    result = params.getString(u"WizardIPRanges", text);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    std::vector<WizProbeTarget> targets;
    result = parseProbeServerList(text, targets);
    // The filter runs only on a list that parsed, and parse and filter failures share one return.
    if (result.succeeded()) result = filterProbeTargets(targets, _allowPrivateTargets);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    std::vector<WizAddressRange> ranges;
    ranges.reserve(targets.size());
    // Each target becomes one range of its address, name and comment, in the list's order. An
    // empty list still reaches the listener as an empty range list.
    for (const WizProbeTarget& target : targets) ranges.push_back({target.address, target.name, target.comment});
    // A test made without a range listener still downloads, parses and filters the ranges, but
    // hands them to no one.
    if (_rangeListener) {
        result = _rangeListener->rangesReceived(ranges);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult WizRpcIpRangeDownload::handleResponse(const QvResult& result, const RpcResponsePtr& response)
{
    // Delivery runs only after a successful call, so a delivery failure, such as a failing
    // qvResult, becomes the test's result. The summary is set only on failure.
    const QvResult final = result.succeeded() ? _deliverRanges(response) : result;
    QvString line;
    if (final.succeeded()) {
        line.formatLimited(kMaxResultLength, u"Test result: Successfully downloaded IP range addresses from %s",
                           serverType().getText());
    } else {
        summary()->setAddressRangeResult(QvString(u"Failed to download IP range addresses via QvRPC"));
        QvString prefix;
        prefix.formatLimited(kMaxResultLength, u"Test result: Failed to download IP range addresses from %s",
                             serverType().getText());
        writeFailure(prefix, final);
        return final;
    }
    writeResult(line);
    return final;
}
