/*
 * Builds and starts connect directors for a coordinator's addresses and turns their outcomes into
 * one report. makeDirector copies the coordinator's settings into each new director and registers
 * the coordinator, held weakly, as its listener. startDirector passes on what is left of the
 * deadline. When a director connects, the coordinator logs it, stamps the socket with the spec's
 * connection record, cancels the run and hands the socket to its own listener. A director's
 * timeout is only logged; its cancellation is ignored.
 */
#include "sockets/JInet/Connect/JConnectCoordinatorBase.h"

#include <algorithm>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/ISocketConnectionListener.h"
#include "sockets/JInet/Connect/JConnectDirector.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jinet {

JConnectCoordinatorBase::JConnectCoordinatorBase(std::shared_ptr<QvTickClock> tickClock)
    : JTimeoutHelper(std::move(tickClock))
{
}

JConnectCoordinatorBase::~JConnectCoordinatorBase() = default;

void JConnectCoordinatorBase::setLogPrefix(const QvString& text)
{
    _logPrefix = text;
    // For example, "gw" becomes "gw: ", while an empty text stays empty, so log lines then carry
    // no prefix at all.
    if (text.getLength() > 0) _logPrefix.append(u": ");
}

// The default does nothing; subclasses can override it to react before the record and the
// hand-over.
void JConnectCoordinatorBase::onConnectedAt(int32)
{
}

std::shared_ptr<JConnectDirector> JConnectCoordinatorBase::makeDirector(const std::shared_ptr<JAddress>& address,
                                                                        uint32 index, bool directorVerbose)
{
    auto director = std::make_shared<JConnectDirector>();
    director->init(address, index, _serverId);
    director->setAuthProvider(_authProvider);
    director->setConfig(_config);
    director->setSpecCompiler(_specCompiler);
    director->setListener(weak_from_this());
    // No JSpecExtra is passed, so these directors record neither ping times, challenges nor stage
    // kinds.
    director->setSpec(_spec, nullptr);
    director->setSocketCreator(_socketCreator);
    director->setNoSsl(_noSsl);
    // Only a gateway that answers the ping counts as connected.
    director->setPing(true);
    director->setLogging(directorVerbose, _logPrefix);
    return director;
}

void JConnectCoordinatorBase::startDirector(JConnectDirector& director)
{
    // A deadline already past gives a negative remainder; the clamp turns it into 0 rather than
    // letting the cast wrap it to about 4.29 billion ms.
    director.start(*getScheduler(), static_cast<uint32>(std::max(0, getDeadline().getRemainingMs())));
}

QvString JConnectCoordinatorBase::addressText(int32 index) const
{
    const std::shared_ptr<JAddress> address = getAddress(index);
    // A null address gives an empty text, so log lines still format for an index outside the run.
    return address ? address->toString() : QvString();
}

void JConnectCoordinatorBase::connected(uint32 index, const std::shared_ptr<jscheduler::JSocket>& socket)
{
    // Holding a strong reference keeps the coordinator alive through cancel and the listener call,
    // even if the listener drops its last owner.
    const auto self = weak_from_this().lock();
    const int32 signedIndex = static_cast<int32>(index);
    onConnectedAt(signedIndex);
    if (_verbose) {
        QvDebug::logMessage(1, u"sockets::jinet::JConnectCoordinatorBase::connected()", nullptr,
                            u"%sConnected to address[%u] %s:%u", _logPrefix.getText(), index,
                            addressText(signedIndex).getText(), static_cast<uint32>(_spec ? _spec->targetPort : 0));
    }
    // A null socket or a missing spec skips the record but still cancels and reports.
    if (socket && _spec) {
        jscheduler::JSocketConnectionInfo info;
        info.method = _spec->method;
        info.proxySource = _spec->history.getFirst();
        info.proxySourceHistory = _spec->history.getSecond();
        info.detector = static_cast<uint32>(_spec->source);
        info.proxyIpv4 = _spec->proxy.ipv4;
        info.proxyPort = _spec->proxy.port;
        socket->setConnectionInfo(info);
    }
    cancel();
    // The listener is locked only after cancel, so a listener that is gone misses the report, but
    // the run is still stopped.
    if (const auto listener = lockListener()) listener->connected(socket, signedIndex);
}

void JConnectCoordinatorBase::timedOut(uint32 index)
{
    // This is logged at level 0 whether or not the coordinator is verbose.
    QvDebug::logMessage(0, u"sockets::jinet::JConnectCoordinatorBase::timedOut()", nullptr, u"%sConnect timeout for %s",
                        _logPrefix.getText(), addressText(static_cast<int32>(index)).getText());
}

void JConnectCoordinatorBase::cancelled(uint32)
{
}

} // namespace sockets::jinet
