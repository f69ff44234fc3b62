#pragma once
// The descriptor of the meeting service's gateway protocol, "Orlo" (index 1): ranks
// its connection records by score, compiles a connection record into a plan and makes its detectors.

#include "sockets/JInet/Connect/ISpecCompiler.h"
#include "sockets/JInet/Protocol/ICandidateGenerator.h"
#include "sockets/JInet/Protocol/IJInetProtocol.h"
#include "sockets/JInet/Protocol/ISpecRanker.h"

namespace sockets::jinet {

class JInetProtocolOrlo final : public IJInetProtocol,
                                public ISpecRanker,
                                public ISpecCompiler,
                                public ICandidateGenerator
{
public:
    static constexpr int32 kProtocolIndex = 1;

    // preferFakeSsl: every TLS stage the descriptor adds tries the fake-SSL factory first.
    explicit JInetProtocolOrlo(bool preferFakeSsl) : _preferFakeSsl(preferFakeSsl) {}
    JInetProtocolOrlo(const JInetProtocolOrlo&) = delete;
    JInetProtocolOrlo& operator=(const JInetProtocolOrlo&) = delete;

    int32 getProtocolIndex() const override { return kProtocolIndex; }
    const QvChar* getName() const override { return u"Orlo"; }
    ISpecRanker& asSpecRanker() override { return *this; }
    ISpecCompiler& asSpecCompiler() override { return *this; }
    ICandidateGenerator& asCandidateGenerator() override { return *this; }

    // The connection record's total score.
    int64 rank(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JSpecExtra>& extra) override;
    // By method: 1 and 32 the direct plan, 2 the HTTP proxy plan, 4 the SOCKS plan, 8 the
    // transparent plan; then "SSL" when the context's ssl is set and the method is not 1;
    // then the ping test when the context's ping is set. Any other method: eConnectError
    // (4002) "no connection to host" and nothing built.
    QvResult compile(JPlanBuilder& builder) override;
    // For the port at the index: 443 the TLS detector; 80 while 443 is in the list the
    // transparent-proxy detector; any other port a direct detector on it. Empty for an
    // index outside the list.
    std::shared_ptr<JConnectDetectorBase> createDirectDetector(bool byDnsName, bool ipv6,
                                                               const std::vector<uint32>& ports,
                                                               uint32 index) override;
    // An HTTP proxy while 443 is in the list: a CONNECT detector to 443; a SOCKS proxy: a
    // SOCKS detector to 443 when it is in the list, else to the first port. Empty for
    // any other proxy type, an HTTP proxy without 443 and an empty list.
    std::shared_ptr<JConnectDetectorBase> createProxyDetector(bool byDnsName, bool ipv6, const JProxyDef& proxy,
                                                              const FidelityScore& score,
                                                              const JDetectorsHistory& history,
                                                              const std::vector<uint32>& ports) override;

    bool prefersFakeSsl() const { return _preferFakeSsl; }

private:
    const bool _preferFakeSsl;
};

} // namespace sockets::jinet
