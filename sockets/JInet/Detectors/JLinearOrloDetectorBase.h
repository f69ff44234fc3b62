#pragma once
// The detectors of the gateway protocol (index 1): their plan is the method's
// transport stages, then the TLS (or fake-SSL) stage "SSL" when the run asks for
// TLS, then the gateway ping test when the extra's ping flag is set.

#include "sockets/JInet/Detectors/JLinearDetectorBase.h"

namespace sockets::jinet {

class JInetConfig;

class JLinearOrloDetectorBase : public JLinearDetectorBase
{
public:
    static constexpr uint8 kOrloProtocol = 1;

protected:
    // preferFakeSsl: the TLS stage tries the fake-SSL factory first.
    explicit JLinearOrloDetectorBase(bool preferFakeSsl);

    void buildPlan(JPlanBuilder& builder) override;
    // The record's form of address, and its score: the base score adjusted for that form.
    void setAddressing(uint32 baseScore, bool byDnsName, bool ipv6);
    // The method of a direct candidate: SSL (32) when the configuration asks for TLS on
    // direct connections, else Direct (1).
    static uint32 directMethod(const JInetConfig* config);

private:
    const bool _preferFakeSsl;
};

} // namespace sockets::jinet
