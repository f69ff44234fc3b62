#pragma once
// What a connection plan is built for: filled by the caller (the connect director, a
// detector) before a JPlanBuilder is made over it; the builder only reads it.

#include <memory>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "sockets/JScheduler/Stages/IStageSubmitter.h"

namespace sockets::jhttp {
class IHttpResponseListener;
}

namespace sockets::jinet {

class IAuthFactory;
class JAddress;
class JConnectionSpec;

struct JPlanContext
{
    // The plan gets a TLS (or fake-SSL) stage after its transport stages.
    bool ssl = false;
    // The plan ends with the gateway ping test.
    bool ping = false;
    // Address options of the stages that resolve the gateway address: the host name
    // first, no fallback to the other form of address, an IPv6 address wanted.
    bool byName = false;
    bool strict = false;
    bool ipv6 = false;
    std::shared_ptr<JAddress> target;
    // Handed to the TLS connector; empty or of size 0: a fresh GUID per plan.
    std::shared_ptr<QvMemBlock> serverId;
    // Told of the answers of HTTP CONNECT stages; may be null (the owner outlives the plan).
    jhttp::IHttpResponseListener* responseListener = nullptr;
    std::shared_ptr<JConnectionSpec> spec;
    std::shared_ptr<IStageSubmitter> submitter;
    // Receives the gateway ping stages; when empty, submitter does.
    std::shared_ptr<IStageSubmitter> pingSubmitter;
    // The authenticator of the connection record's stored proxy-authentication record; may be empty.
    std::shared_ptr<IAuthFactory> proxyAuthenticator;

    const std::shared_ptr<IStageSubmitter>& getPingSubmitter() const { return pingSubmitter ? pingSubmitter : submitter; }
};

} // namespace sockets::jinet
