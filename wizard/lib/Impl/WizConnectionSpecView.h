#pragma once
// A working connection method as it travels between the tests, the agents and the
// pages: a read-only view over one connection spec. Every getter answers eNoError.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/IFoundationObject.h"
#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Values/JProxyDef.h"

class WizConnectionSpecView final : public IFoundationObject
{
public:
    explicit WizConnectionSpecView(std::shared_ptr<const sockets::jinet::ConnectionSpec> spec);

    // A slot without an operation: eNotImplemented (2018).
    QvResult reserved();
    // The method bits 1, 2, 4, 8 or 32; any other value reads 0.
    QvResult getMethod(uint32& method) const;
    // 0 to 3; any other value reads -1.
    QvResult getProtocol(int32& protocol) const;
    QvResult getPort(uint16& port) const;
    // Type 1 or 2 as it is, any other 0; host text, addresses and port of the proxy.
    QvResult getProxy(sockets::jinet::JProxyDef& proxy) const;
    // Bit 0 reached by DNS name, bit 1 IPv6.
    QvResult getFlags(uint8& flags) const;
    QvResult getRttSamples(std::vector<uint32>& samples) const;

    const sockets::jinet::ConnectionSpec& getSpec() const { return *_spec; }

private:
    const std::shared_ptr<const sockets::jinet::ConnectionSpec> _spec;
};
