#pragma once
// The descriptor of the meeting service's gateway protocol, "Orlo" (index 1): ranks
// its connection specs by score, compiles a connection record into a plan and makes its detectors.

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
    // The detectors are made by the detection subsystem, which is not part of this build:
    // both answer empty (an empty port list always does).
    std::shared_ptr<JConnectDetectorBase> createDirectDetector(bool byDnsName, bool ipv6,
                                                               const std::vector<uint32>& ports,
                                                               uint32 index) override;
    std::shared_ptr<JConnectDetectorBase> createProxyDetector(bool byDnsName, bool ipv6, const JProxyDef& proxy,
                                                              const FidelityScore& score,
                                                              const JDetectorsHistory& history,
                                                              const std::vector<uint32>& ports) override;

    bool prefersFakeSsl() const { return _preferFakeSsl; }

private:
    const bool _preferFakeSsl;
};

} // namespace sockets::jinet
