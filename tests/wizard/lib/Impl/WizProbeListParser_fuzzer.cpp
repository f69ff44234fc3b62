// libFuzzer target for the probe-server list parser: any text (UTF-8) is parsed
// without failing, and every target it keeps is a dotted IPv4 address other than
// 0.0.0.0 and 255.255.255.255 with a comment that starts with none of " \t\r#;".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sockets/JScheduler/JDnsUtil.h"
#include "wizard/lib/Impl/WizProbeListParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<WizProbeTarget> targets;
    const QvResult parsed = parseProbeServerList(QvString(text.c_str()), targets);
    if (parsed.succeeded() == targets.empty()) std::abort();
    for (const WizProbeTarget& target : targets) {
        sockets::jscheduler::Ipv4Address address = 0;
        if (sockets::jscheduler::JDnsUtil::parseIpv4Address(target.address, address).failed()) std::abort();
        if (address == 0 || address == 0xFFFFFFFFu) std::abort();
        if (target.comment.getLength() > 0) {
            const QvChar first = target.comment.getText()[0];
            if (first == u' ' || first == u'\t' || first == u'\r' || first == u'#' || first == u';') std::abort();
        }
    }
    return 0;
}
