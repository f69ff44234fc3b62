/*
 * Runs a SOCKS4 CONNECT through a proxy socket that is already open. Once the socket is ready, the
 * target is resolved with a JUnifiedAddressSource. The request, holding the IPv4 address, port and
 * user id, is written in one call. The fixed-size reply is gathered over as many readable events
 * as it takes, then judged, which completes or fails the stage. IPv6 targets and resolution
 * failures fail the stage with eConnectError.
 */
#include "sockets/JInet/Connect/JSocksProxyConnectorStage.h"

#include <cstring>
#include <new>

#include "runtime/Code/QvPlatform.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/JUnifiedAddressSource.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jinet {
namespace {

// The version and command bytes of the request, and the reply status codes that judgeReply tells
// apart.
constexpr uint8 kVersion = 4;
constexpr uint8 kCommandConnect = 1;
constexpr uint8 kGranted = 90;
constexpr uint8 kNoIdentd = 91;
constexpr uint8 kIdentdUnreachable = 92;
constexpr uint8 kIdentdMismatch = 93;

QvResult connectError(const QvChar* text)
{
    return QvResult::makeError(QvNetworkError::eConnectError, text, QV_LOCATION);
}

// The user id: the account name without its domain; empty when it cannot be read.
QvString socksUserId()
{
    QvString name;
    // After a failed lookup, the user id is empty and the request still ends with its zero byte.
    if (QvPlatform::getUserName(name, false).failed()) name.clear();
    return name;
}

} // namespace

JSocksProxyConnectorStage::JSocksProxyConnectorStage(bool byName, bool strict)
    : JConnectStageBase(JStageKind::eSocks), _byName(byName), _strict(strict)
{
}

std::vector<uint8> JSocksProxyConnectorStage::buildRequest(uint16 port, jscheduler::Ipv4Address address,
                                                           const QvString& userId)
{
    uint32 userBytes = 0;
    // With no buffer, the call only fills userBytes, which sets the size the request is made for.
    if (userId.getLength() != 0) userId.toUTF8(nullptr, 0, &userBytes, false);
    // Eight header bytes, then the user id, then its zero terminator. For example, user "ab" gives
    // 11 bytes.
    std::vector<uint8> request(8 + userBytes + 1, 0);
    request[0] = kVersion;
    request[1] = kCommandConnect;
    // The port goes high byte first: for example, 1080 gives 0x04 then 0x38.
    request[2] = static_cast<uint8>(port >> 8);
    request[3] = static_cast<uint8>(port & 0xff);
    // Already in network order.
    std::memcpy(&request[4], &address, sizeof(address));
    if (userBytes != 0) {
        uint32 written = 0;
        userId.toUTF8(reinterpret_cast<char*>(&request[8]), userBytes, &written, false);
        // Trimmed to the bytes actually written, in case fewer came out than measured, with the
        // zero placed right after them.
        request.resize(8 + written + 1);
        request[8 + written] = 0;
    }
    return request;
}

QvResult JSocksProxyConnectorStage::judgeReply(const Reply& reply)
{
    // A version byte of 0 is accepted as well as 4; reply[1] carries the status.
    if (reply[0] == 0 || reply[0] == kVersion) {
        switch (reply[1]) {
        case kGranted:
            return QvResult(QvError::eNoError);
        case kNoIdentd:
        case kIdentdUnreachable:
            return connectError(u"SOCKS server cannot connect to identd");
        case kIdentdMismatch:
            return connectError(u"User name does not match identd name");
        default:
            break;
        }
    }
    // Any other version byte, or a status not listed above, ends up here.
    return connectError(u"Malformed reply from SOCKS server");
}

void JSocksProxyConnectorStage::cancel()
{
    // The base is cancelled first, then the address source, so no address arrives to write a
    // request. Last, the socket leaves the monitor, so no reply event arrives.
    JConnectStageBase::cancel();
    if (_addressSource) _addressSource->cancel();
    withdrawSocket();
}

void JSocksProxyConnectorStage::onSocketReady()
{
    try {
        // make_shared may throw bad_alloc, which becomes an eNoMemory failure of the stage instead
        // of escaping.
        _addressSource = std::make_shared<JUnifiedAddressSource>(getTargetAddress(), _byName, false, _strict);
    } catch (const std::bad_alloc&) {
        reportFailure(QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION));
        return;
    }
    // shared_from_this yields the JConnectorStageBase pointer, so a cast is needed to pass the
    // stage as an IAddressTarget.
    const std::shared_ptr<IAddressTarget> self = std::dynamic_pointer_cast<IAddressTarget>(shared_from_this());
    _addressSource->start(*getScheduler(), self);
}

void JSocksProxyConnectorStage::ipv6Address(const jscheduler::Ipv6Address&)
{
    // The SOCKS4 request has room only for an IPv4 address.
    reportFailure(connectError(u"IPv6 not supported for SOCKS proxies"));
}

void JSocksProxyConnectorStage::addressFailed(const QvResult& result)
{
    reportFailure(QvResult::translateErrorWithText(result, QvNetworkError::eConnectError, u"Address resolution failed",
                                                   QV_LOCATION));
}

void JSocksProxyConnectorStage::ipv4Address(jscheduler::Ipv4Address address)
{
    // getTargetPort's value is cut to 16 bits to fill the two port bytes.
    const std::vector<uint8> request =
        buildRequest(static_cast<uint16>(getTargetPort()), address, socksUserId());
    uint32 written = 0;
    // Written in one call, without waiting for writability. A short write fails the stage rather
    // than being resumed.
    const QvResult sent = getSocket()->write(request.data(), static_cast<uint32>(request.size()), written);
    if (sent.failed()) {
        reportFailure(QvResult::translateErrorWithText(sent, QvNetworkError::eConnectError,
                                                       u"Failed to send out the SOCKS HELLO message", QV_LOCATION));
        return;
    }
    if (written < request.size()) {
        reportFailure(QvResult::makeError(QvError::eIOError, u"Failed to send out the complete SOCKS HELLO message",
                                          QV_LOCATION));
        return;
    }
    // Reset so the reply is gathered from its first byte.
    _replyCount = 0;
    _watchForReading();
}

void JSocksProxyConnectorStage::onSocketEvent(const std::shared_ptr<jscheduler::JSocket>&, uint32)
{
    // Held for the call: a report may drop the director's reference.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    uint32 count = 0;
    // Reads only the bytes still missing from the reply, so bytes beyond it stay on the socket for
    // later users.
    QvResult read = getSocket()->read(_reply.data() + _replyCount, kReplySize - _replyCount, count);
    if (read.getCode() == QvError::eNoError && count == 0) {
        // Readable without a byte: the stream has ended.
        read = QvResult::makeError(QvError::eEnd, u"Connection closed by SOCKS server", QV_LOCATION);
    }
    if (read.getCode() != QvError::eNoError) {
        read.appendMessage(u"Failed to read the SOCKS response");
        reportFailure(read);
        return;
    }
    _replyCount += count;
    // A partial reply registers for reading again and waits for the rest. For example, a reply
    // split over two reads reaches judgeReply on the second event.
    if (_replyCount < kReplySize) {
        _watchForReading();
        return;
    }
    const QvResult judged = judgeReply(_reply);
    if (judged.failed()) {
        reportFailure(judged);
    } else {
        reportComplete();
    }
}

void JSocksProxyConnectorStage::_watchForReading()
{
    const std::shared_ptr<ISocketEvent> self = std::dynamic_pointer_cast<ISocketEvent>(shared_from_this());
    // A failure to register ends the stage, since no reply could then arrive.
    const QvResult registered = getSocket()->monitor(*getScheduler(), ISocketEvent::kReadable, self);
    if (registered.failed()) {
        reportFailure(QvResult::translateErrorWithText(registered, QvNetworkError::eConnectError,
                                                       u"Failed to start socket monitoring", QV_LOCATION));
    }
}

} // namespace sockets::jinet
