/*
 * Checks which detectors JDetectProcessor asks a candidate generator for, and in what order, for a
 * given target, port list and set of proxies. GeneratorRecorder wraps a real JInetProtocolOrlo and
 * forwards each create call to it. It records the result as a short line in made and returns
 * nullptr to the processor, so no detector ever runs. detectorsMade wires a fresh processor to the
 * recorder on a fake-clock scheduler, starts it, reports the proxies after start and returns the
 * lines. The tests compare that whole list, order included.
 */
#include "sockets/JInet/Detect/JDetectProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Detectors/JOrloDirectDetector443.h"
#include "sockets/JInet/Detectors/JOrloDirectDetectorOther.h"
#include "sockets/JInet/Detectors/JOrloHttpProxyDetector.h"
#include "sockets/JInet/Detectors/JOrloSocksProxyDetector.h"
#include "sockets/JInet/Detectors/JOrloTransparentProxyDetector.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::test::FakeSchedulerClock;
using jscheduler::test::ipv4Of;
using jscheduler::test::loopbackIpv6;

// Asks the gateway protocol's generator and notes each answer as "<form> <port> <class>
// <score>/<hits>" ("none" when it made nothing), then hands the processor nothing, so
// that no detector runs.
class GeneratorRecorder final : public ICandidateGenerator
{
public:
    // Both identity calls pass through to the wrapped protocol, so the processor sees the same
    // index and name it would with the real generator.
    int32 getProtocolIndex() const override { return _protocol.getProtocolIndex(); }
    const QvChar* getName() const override { return _protocol.getName(); }

    // Returning nullptr instead of the forwarded result leaves the processor with no detector to
    // start; only the request and what the protocol would have made are kept.
    std::shared_ptr<JConnectDetectorBase> createDirectDetector(bool byDnsName, bool ipv6,
                                                               const std::vector<uint32>& ports,
                                                               uint32 index) override
    {
        _note(byDnsName, ipv6, _protocol.createDirectDetector(byDnsName, ipv6, ports, index));
        return nullptr;
    }
    std::shared_ptr<JConnectDetectorBase> createProxyDetector(bool byDnsName, bool ipv6, const JProxyDef& proxy,
                                                              const FidelityScore& score,
                                                              const JDetectorsHistory& history,
                                                              const std::vector<uint32>& ports) override
    {
        _note(byDnsName, ipv6, _protocol.createProxyDetector(byDnsName, ipv6, proxy, score, history, ports));
        return nullptr;
    }

    std::vector<std::string> made;

private:
    void _note(bool byDnsName, bool ipv6, const std::shared_ptr<JConnectDetectorBase>& detector)
    {
        // Prefix for the addressing form: byDnsName true with ipv6 false gives "dns/4". A null
        // result ends the line with " none".
        std::string text = std::string(byDnsName ? "dns" : "ip") + (ipv6 ? "/6" : "/4");
        if (!detector) {
            made.push_back(text + " none");
            return;
        }
        const JConnectionSpec& spec = *detector->getSpec();
        EXPECT_EQ(byDnsName, spec.byDnsName);
        EXPECT_EQ(ipv6, spec.ipv6);
        // A full line reads "dns/6 443 JOrloDirectDetector443 203/1": the port, the concrete
        // class, then the score and its hit count.
        text += " " + std::to_string(detector->getTargetPort()) + " " + _className(*detector) + " " +
                std::to_string(spec.score.getScore()) + "/" + std::to_string(spec.score.getHits());
        made.push_back(text);
    }

    // The first matching cast decides the name. Any class not listed shows as "unknown", which no
    // expectation accepts.
    static std::string _className(const JConnectDetectorBase& detector)
    {
        if (dynamic_cast<const JOrloDirectDetector443*>(&detector)) return "JOrloDirectDetector443";
        if (dynamic_cast<const JOrloDirectDetectorOther*>(&detector)) return "JOrloDirectDetectorOther";
        if (dynamic_cast<const JOrloTransparentProxyDetector*>(&detector)) return "JOrloTransparentProxyDetector";
        if (dynamic_cast<const JOrloHttpProxyDetector*>(&detector)) return "JOrloHttpProxyDetector";
        if (dynamic_cast<const JOrloSocksProxyDetector*>(&detector)) return "JOrloSocksProxyDetector";
        return "unknown";
    }

    JInetProtocolOrlo _protocol{false};
};

struct ProxyReport
{
    JProxyType type;
    jscheduler::Ipv4Address ipv4;
    bool ipv6;
};

// What the generator was asked for one target, port list and proxies (none: the direct
// detectors; some: the proxies' detectors only).
std::vector<std::string> detectorsMade(const QvString& host, jscheduler::Ipv4Address ipv4,
                                       const std::vector<uint32>& ports, const std::vector<ProxyReport>& proxies = {})
{
    auto clock = std::make_shared<FakeSchedulerClock>();
    jscheduler::JScheduler scheduler(clock);
    GeneratorRecorder generator;
    JDetectProcessor processor;
    processor.setCandidateGenerator(&generator);
    // The JAddress has no resolver and an empty IPv6 address. In the expectations no direct ip/6
    // line ever appears, an empty host drops the dns forms and an IPv4 of 0 drops the ip form.
    processor.setTarget(std::make_shared<JAddress>(nullptr, host, ipv4, jscheduler::Ipv6Address{}), nullptr);
    processor.setPorts(ports);
    // With proxies given, direct detection is turned off, so only the proxies' detectors are
    // recorded.
    processor.setNoDirect(!proxies.empty());
    processor.start(scheduler, 60000);
    // Proxies are reported after start. Each gets port 3128, score 100 with an empty history, and
    // the IPv6 loopback address only when the report asks for it.
    for (const ProxyReport& report : proxies) {
        JProxyDef proxy;
        proxy.type = report.type;
        proxy.ipv4 = report.ipv4;
        if (report.ipv6) proxy.ipv6 = loopbackIpv6();
        proxy.port = 3128;
        processor.proxyAdded(proxy, FidelityScore(100), JDetectorsHistory());
    }
    return generator.made;
}

using Made = std::vector<std::string>;

// For each port in list order the lines go dns/6, dns/4, then ip/4, with the port's score raised
// by 3, 2 and 0 (203, 202, 200 for 443).
TEST(JDetectProcessorCreation, DirectDetectorsPerPortInAddressingOrder)
{
    const jscheduler::Ipv4Address gateway = ipv4Of(127, 0, 0, 2);
    EXPECT_EQ((Made{"dns/6 443 JOrloDirectDetector443 203/1", "dns/4 443 JOrloDirectDetector443 202/1",
                    "ip/4 443 JOrloDirectDetector443 200/1", "dns/6 80 JOrloTransparentProxyDetector 163/1",
                    "dns/4 80 JOrloTransparentProxyDetector 162/1", "ip/4 80 JOrloTransparentProxyDetector 160/1"}),
              detectorsMade(u"gw.test", gateway, {443, 80}));
    // No host name: only the IPv4-literal form per port.
    EXPECT_EQ((Made{"ip/4 443 JOrloDirectDetector443 200/1", "ip/4 80 JOrloTransparentProxyDetector 160/1"}),
              detectorsMade(QvString(), gateway, {443, 80}));
    // IPv4 address 0: only the two by-name forms.
    EXPECT_EQ((Made{"dns/6 443 JOrloDirectDetector443 203/1", "dns/4 443 JOrloDirectDetector443 202/1"}),
              detectorsMade(u"gw.test", 0, {443}));
    // Without 443 in the list, port 80 yields JOrloDirectDetectorOther at 180, like 8200.
    // Alongside 443 it yields the transparent-proxy detector instead.
    EXPECT_EQ((Made{"ip/4 80 JOrloDirectDetectorOther 180/1", "ip/4 8200 JOrloDirectDetectorOther 180/1"}),
              detectorsMade(QvString(), gateway, {80, 8200}));
    // No ports: the generator is never asked.
    EXPECT_EQ(Made{}, detectorsMade(u"gw.test", gateway, {}));
}

// Proxy lines come as dns/4, ip/4, dns/6, unlike the direct order. They use one port from the
// list, not one per port.
TEST(JDetectProcessorCreation, ProxyDetectorsByAddressAndType)
{
    const jscheduler::Ipv4Address gateway = ipv4Of(127, 0, 0, 2);
    const jscheduler::Ipv4Address proxy = ipv4Of(10, 0, 0, 1);
    // The proxy's score {100, 1} gets +2 by name and +1 over IPv6.
    EXPECT_EQ((Made{"dns/4 443 JOrloHttpProxyDetector 102/1", "ip/4 443 JOrloHttpProxyDetector 100/1",
                    "dns/6 443 JOrloHttpProxyDetector 103/1"}),
              detectorsMade(u"gw.test", gateway, {443, 80}, {{eProxyHttp, proxy, true}}));
    // At the gateway's own IPv4 address: only the IPv6 form.
    EXPECT_EQ((Made{"dns/6 443 JOrloHttpProxyDetector 103/1"}),
              detectorsMade(u"gw.test", gateway, {443, 80}, {{eProxyHttp, gateway, true}}));
    // A SOCKS proxy without IPv6 takes port 8200 from {8200, 80} and yields only the two IPv4
    // forms.
    EXPECT_EQ((Made{"dns/4 8200 JOrloSocksProxyDetector 102/1", "ip/4 8200 JOrloSocksProxyDetector 100/1"}),
              detectorsMade(u"gw.test", gateway, {8200, 80}, {{eProxySocks, proxy, false}}));
    // For an HTTP proxy with ports {80, 8200} the generator is still asked, but the protocol makes
    // nothing, so both lines read none.
    EXPECT_EQ((Made{"dns/4 none", "ip/4 none"}),
              detectorsMade(u"gw.test", gateway, {80, 8200}, {{eProxyHttp, proxy, false}}));
    // A proxy of type eProxyNone makes the processor ask for nothing at all.
    EXPECT_EQ(Made{}, detectorsMade(u"gw.test", gateway, {443}, {{eProxyNone, proxy, true}}));
}

} // namespace
} // namespace sockets::jinet
