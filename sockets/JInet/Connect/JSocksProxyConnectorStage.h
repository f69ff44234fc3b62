#pragma once
// The SOCKS 4 stage: over the socket that the plan's TCP connect stage connected to a
// SOCKS proxy, it asks the proxy to connect on to the gateway. Version 4 only (no 4a,
// no 5): the gateway address is chosen here (an IPv4 address; IPv6 is refused before
// anything is sent), and the user id is the user's account name in UTF-8.
//
// Request (9 + n bytes, integers big-endian): VN 4, CD 1, the gateway port, the IPv4
// address, the user id, one zero byte. Reply: exactly 8 bytes, read until whole before
// it is judged: VN 0 or 4, then CD 90 completes the stage.
//
// Failures (eConnectError 4002 unless said): "IPv6 not supported for SOCKS proxies";
// "Address resolution failed" over the address source's failure; "Failed to send out
// the SOCKS HELLO message" over a failed write; eIOError (2010) "Failed to send out the
// complete SOCKS HELLO message" for a short write; "Failed to start socket monitoring";
// the read's own failure (eEnd 2014 when the proxy closed) with "Failed to read the
// SOCKS response"; CD 91 or 92 "SOCKS server cannot connect to identd", CD 93 "User name
// does not match identd name", anything else "Malformed reply from SOCKS server";
// eNoMemory (2004) "Allocation failure".

#include <array>
#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Connect/IAddressTarget.h"
#include "sockets/JScheduler/ISocketEvent.h"
#include "sockets/JScheduler/Stages/JConnectStageBase.h"

namespace sockets::jinet {

class JUnifiedAddressSource;

class JSocksProxyConnectorStage final : public JConnectStageBase,
                                        public IAddressTarget,
                                        public jscheduler::ISocketEvent
{
public:
    static constexpr uint32 kReplySize = 8;
    using Reply = std::array<uint8, kReplySize>;

    // byName and strict: the address options of the gateway address (JUnifiedAddressSource).
    JSocksProxyConnectorStage(bool byName, bool strict);

    // The request bytes for the gateway (port, IPv4 address in network order) and user id.
    static std::vector<uint8> buildRequest(uint16 port, jscheduler::Ipv4Address address, const QvString& userId);
    // eNoError for a granted reply, else the failure of the table above.
    static QvResult judgeReply(const Reply& reply);

    // The base's cancel; then the address source and the socket monitor let go of it.
    void cancel() override;

    void ipv4Address(jscheduler::Ipv4Address address) override;
    void ipv6Address(const jscheduler::Ipv6Address& address) override;
    void addressFailed(const QvResult& result) override;

    // Reads the missing reply bytes, whatever the readiness.
    void onSocketEvent(const std::shared_ptr<jscheduler::JSocket>& socket, uint32 readiness) override;

protected:
    // Starts the choice of the gateway address.
    void onSocketReady() override;

private:
    // Registers for read readiness; a failure is reported.
    void _watchForReading();

    const bool _byName;
    const bool _strict;
    std::shared_ptr<JUnifiedAddressSource> _addressSource;
    Reply _reply{};
    uint32 _replyCount = 0;
};

} // namespace sockets::jinet
