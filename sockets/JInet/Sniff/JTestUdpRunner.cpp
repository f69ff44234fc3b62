/*
 * Runs one UDP reachability test. run checks the address text and the port list, then builds a
 * direct connect stage and a UDP ping stage that share one connect manager, submits them in that
 * order to the director and starts it with the time budget. The director reports back through the
 * listener methods, which forward to the caller's listener, with a timeout passed on as a failure.
 * cancel and the destructor stop the connect manager before the director.
 */
#include "sockets/JInet/Sniff/JTestUdpRunner.h"

#include <new>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Connect/JUdpConnectorStage.h"
#include "sockets/JInet/Interface/IJInetProductConfig.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/Stages/JSimpleStageSubmitter.h"

namespace sockets::jinet {

JTestUdpRunner::JTestUdpRunner(std::shared_ptr<JInetConfig> config)
    : _config(std::move(config)), _connectManager(std::make_shared<JSocketConnectManager>())
{
    // The director calls back into this runner, which forwards to the listener given to run.
    _director.setListener(this);
}

JTestUdpRunner::~JTestUdpRunner()
{
    // Detached first so that the cancels below cannot call back into this object while it is being
    // destroyed.
    _director.setListener(nullptr);
    _connectManager->cancel();
    _director.cancel();
}

void JTestUdpRunner::run(QvResult& result, jscheduler::IScheduler& scheduler, uint32 budgetMs,
                         const QvString& address, const QvString& hostName, const std::vector<uint16>& ports,
                         int32 addressMode, std::shared_ptr<jscheduler::IStageDirectorListener> listener)
{
    jscheduler::Ipv4Address ipv4 = 0;
    const QvResult converted = jscheduler::JDnsUtil::ipFromString(address, ipv4);
    // The address must convert to IPv4; on failure the converter's error is returned and nothing
    // is started.
    if (converted.failed()) {
        result = QvResult::errorReturned(converted, QV_LOCATION);
        return;
    }
    // Both checks come before any member changes, so a rejected call leaves the listener and
    // socket creator as they were.
    if (ports.empty()) {
        result = QvResult::makeError(QvError::eBadParameter, u"Empty port list", QV_LOCATION);
        return;
    }
    _listener = std::move(listener);
    _connectManager->setSocketCreator(_config->createUdpSocketCreator());

    // Any mode other than kByIpv4Address turns on the first two flags of the connect stage.
    const bool byNameOverIpv6 = addressMode != kByIpv4Address;
    try {
        JSimpleStageSubmitter submitter(_director);
        auto target = std::make_shared<JAddress>(_config->getAddressResolver(), hostName, ipv4,
                                                 jscheduler::Ipv6Address{});
        auto connect = std::make_shared<JDirectConnectorStage>(byNameOverIpv6, byNameOverIpv6, true);
        // Only the first port is tried.
        connect->setTarget(target, ports.front());
        connect->setConnectManager(_connectManager);
        submitter.submit(connect, u"UDP connect");
        const std::shared_ptr<IJInetProductConfig> product = _config->getProductConfig();
        // Without a product config the default ping value is used.
        auto ping = std::make_shared<JUdpConnectorStage>(product ? product->getUdpPingValue() : kDefaultUdpPingValue);
        ping->setConnectManager(_connectManager);
        submitter.submit(ping, u"UDP");
    } catch (const std::bad_alloc&) {
        // Drops whatever was submitted before the allocation failed, so the director never holds
        // only the connect stage; it is not started.
        _director.clearStages();
        result = QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        return;
    }
    _director.start(scheduler, budgetMs);
    // eNoError only means the stages started; the outcome arrives later through onSuccess,
    // onFailed or onTimeout.
    result = QvResult(QvError::eNoError);
}

void JTestUdpRunner::cancel()
{
    _connectManager->cancel();
    _director.cancel();
}

void JTestUdpRunner::onSuccess()
{
    if (_listener) _listener->onSuccess();
}

void JTestUdpRunner::onFailed(const QvResult& result)
{
    if (_listener) _listener->onFailed(result);
}

void JTestUdpRunner::onTimeout()
{
    // A timeout reaches the caller as a failure with eTimeout, not as a separate event.
    if (_listener) _listener->onFailed(QvResult(QvError::eTimeout, u"UDP connect timed out"));
}

} // namespace sockets::jinet
