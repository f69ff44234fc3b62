#pragma once
// Installs the per-test services into a test's socket session, in this order:
// the credentials acquirer (service 300), the gateway-protocol installer (for the
// given connection spec when there is one), the detection installer, the TLS
// installer and the UDP-test installer.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class WizCredentialsAcquirer;

namespace sockets::jinet {
struct ConnectionSpec;
}

class WizCredentialsInstaller
{
public:
    // option: prefer fake SSL in the gateway-protocol installers (0: no).
    explicit WizCredentialsInstaller(uint8 option = 0) : _option(option) {}

    void setAcquirer(std::shared_ptr<WizCredentialsAcquirer> acquirer) { _acquirer = std::move(acquirer); }
    // eNoError, or the first failing install with the location appended.
    QvResult installInto(int32 sessionId, const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec) const;

private:
    const uint8 _option;
    std::shared_ptr<WizCredentialsAcquirer> _acquirer;
};
