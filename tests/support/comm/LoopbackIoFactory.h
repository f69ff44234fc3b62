#pragma once
// An io factory for tests that stands in for the socket library's assembler:
// for a socket assembly it connects a TCP socket to the assembly's IP and
// first port on loopback and builds an opened io stack over it (a socket
// device, a buffered device and a device stack). The io stack then runs on
// the thread's io schedules with poll policies (PollDevicePolicy). Given a
// TLS builder, a secure assembly gets its TLS handler first, expecting the
// assembly's certificate name (as the io assembler does).

#include <memory>

#include "comm/io/crypto/ssl/SSLBuilder.h"
#include "comm/io/service/IIoFactory.h"
#include "comm/stats/StatsTree.h"

namespace qvtest {

class LoopbackIoFactory final : public comm::io::service::IIoFactory
{
public:
    explicit LoopbackIoFactory(std::shared_ptr<comm::io::crypto::ssl::SSLBuilder> tls = nullptr)
        : _tls(std::move(tls))
    {
    }

    // 2005 for another kind of assembly; 12000 when the connection is
    // refused; else the failures of the device and stack.
    int32 assemble(const std::shared_ptr<comm::io::IIoAssembly>& assembly,
                   std::shared_ptr<comm::io::stack::IoStack>& out) override;
    int32 reloadCertificates() override { return 2000; }

    int32 assembled = 0;

private:
    std::shared_ptr<comm::io::crypto::ssl::SSLBuilder> _tls;
    std::shared_ptr<comm::stats::IStatsNode> _stats;
};

} // namespace qvtest
