/*
 * Implements the detector base's record setters, its log description and its two report paths.
 * Every setter writes into the JConnectionSpec made in the constructor, so the record that the
 * tracker and collector read later is the same object that the plan stages fill. reportFound and
 * reportFailed set the final state, tell the listener, and call finish last.
 */
#include "sockets/JInet/Detectors/JConnectDetectorBase.h"

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Detectors/ICandidateCollector.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {

// Each detector makes its own record, extra and connect manager here.
JConnectDetectorBase::JConnectDetectorBase()
    : _spec(std::make_shared<JConnectionSpec>()),
      _extra(std::make_shared<JSpecExtra>()),
      _connectManager(std::make_shared<JSocketConnectManager>())
{
    // Every record starts as source CDA; subclasses change only the method, port, addressing and
    // score.
    _spec->source = eSpecSourceCda;
}

JConnectDetectorBase::~JConnectDetectorBase() = default;

// This reads the record's port. JOrloTransparentProxyDetector overrides it to give 80 while its
// record holds the tunnel port 443.
uint16 JConnectDetectorBase::getTargetPort() const
{
    return _spec->targetPort;
}

// The target and server identity are kept beside the record, not in it; run copies both into the
// plan context.
void JConnectDetectorBase::setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId)
{
    _target = std::move(target);
    _serverId = std::move(serverId);
}

void JConnectDetectorBase::setTargetPort(uint16 port)
{
    _spec->targetPort = port;
}

void JConnectDetectorBase::setByDnsName(bool byDnsName)
{
    _spec->byDnsName = byDnsName;
}

void JConnectDetectorBase::setIpv6(bool ipv6)
{
    _spec->ipv6 = ipv6;
}

void JConnectDetectorBase::setScore(const FidelityScore& score)
{
    _spec->score = score;
}

void JConnectDetectorBase::setHistory(const JDetectorsHistory& history)
{
    _spec->history = history;
}

void JConnectDetectorBase::setProxy(const JProxyDef& proxy)
{
    _spec->proxy = proxy;
}

// This builds the text used for the "Trying" log and for the stage submitter. Example: a by-name
// IPv6 record to port 443 with no proxy gives "<target>:443 <dns/6> [<history>]". A null target
// leaves the target part empty. The port comes from getTargetPort, so the transparent detector
// shows 80.
QvString JConnectDetectorBase::describe() const
{
    const QvString target = _target ? _target->toString() : QvString();
    const QvChar* addressing = _spec->byDnsName ? u"dns" : u"ip";
    const QvChar* family = _spec->ipv6 ? u"6" : u"4";
    const QvString history = _spec->history.toCode();
    QvString text;
    // With a proxy, the proxy's type name and text come before the addressing tag.
    if (_spec->proxy.type != eProxyNone) {
        text.format(u"%s:%u (proxy: %s=%s<%s/%s>) [%s]", target.getText(), static_cast<uint32>(getTargetPort()),
                    proxyTypeName(_spec->proxy.type), _spec->proxy.toString().getText(), addressing, family,
                    history.getText());
    } else {
        text.format(u"%s:%u <%s/%s> [%s]", target.getText(), static_cast<uint32>(getTargetPort()), addressing,
                    family, history.getText());
    }
    return text;
}

// The state is set first, so a listener reading getState sees eFound. Finish comes last because
// the director may let the detector go there.
void JConnectDetectorBase::reportFound()
{
    _state = eFound;
    if (_listener != nullptr) _listener->detectorSucceeded(*this);
    finish();
}

// This follows the same order as reportFound, with eFailed and detectorFailed.
void JConnectDetectorBase::reportFailed()
{
    _state = eFailed;
    if (_listener != nullptr) _listener->detectorFailed(*this);
    finish();
}

} // namespace sockets::jinet
