#pragma once
// The setup of the JInet io tests that connect for real: a socket-library
// session whose gateway provider (service 108) connects directly (an explicit
// Direct method on one port), "gw.test" resolving to 127.0.55.2, over a registry root of its
// own; and an io thread whose io service is a JInetIoService started by its
// installation, with the JInet read and write policies over its scheduler
// adapter; and the lookups of io stacks by their keys.

#include <chrono>
#include <functional>
#include <memory>

#include "comm/io/jinet/JInetIoService.h"
#include "comm/io/socket/ConnectionDescriptor.h"
#include "comm/io/socket/JInetDevicePolicy.h"
#include "comm/thread/service/IoStackAccess.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/IJInetInstallableService.h"
#include "sockets/JInet/Interface/IJInetSimpleServiceInstaller.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/comm/AssembledServices.h"
#include "tests/support/comm/DirectGatewayInstance.h"
#include "tests/support/comm/ThreadHarness.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"

namespace comm::io::jinet::test {

inline constexpr const char* kGatewayAddress = "127.0.55.2";

class GatewaySession : public qvtest::DirectGatewayInstance
{
public:
    // The Direct method reaches the gateways on port.
    explicit GatewaySession(uint16 port)
        : DirectGatewayInstance(port, "gw.test", sockets::jscheduler::test::ipv4Of(127, 0, 55, 2))
    {
    }
};

// Statistics and configuration records of the io service (crypto off), kept
// while the service lives.
inline qvtest::AssembledServices ioRecords()
{
    qvtest::AssembledServices records;
    qvtest::assembleServices(records);
    if (records.config)
        records.config->io.crypto->enabled = 0;
    return records;
}

class IoThread
{
public:
    IoThread(int32 sessionId, SocketProviderSource source = gatewaySocketProvider,
             std::shared_ptr<sockets::jscheduler::ISchedulerClock> clock = nullptr)
        : records(ioRecords()),
          adapter(std::make_shared<socket::JSchedulerAdapter>(
              std::make_shared<sockets::jscheduler::JScheduler>(std::move(clock)))),
          service(std::make_shared<JInetIoService>(records.config->io, records.stats->io, adapter, sessionId,
                                                   std::move(source))),
          harness(1000000, {std::make_shared<socket::JInetReadPolicy>(adapter),
                            std::make_shared<socket::JInetWritePolicy>(adapter), service}),
          // Installing the service in the thread's services starts it.
          started(harness.ready() ? QvError::eNoError : QvError::ePreconditionFailed)
    {
    }
    ~IoThread()
    {
        service->stop();
        harness.advanceMilliseconds(1);
    }

    // Runs io iterations (calling between each) until done, for at most limit of real time.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10),
                  const std::function<void()>& between = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            harness.advanceMilliseconds(1);
            if (between)
                between();
        }
        return done();
    }

    qvtest::AssembledServices records;
    std::shared_ptr<socket::JSchedulerAdapter> adapter;
    std::shared_ptr<JInetIoService> service;
    qvtest::ThreadHarness harness;
    int32 started;
};

// The io stack the thread's io service files under the key, or none.
inline std::shared_ptr<stack::IoStack> foundUnder(const std::shared_ptr<const device::DeviceDescriptor>& key)
{
    std::shared_ptr<stack::IoStack> found;
    comm::thread::service::findIoStack(std::const_pointer_cast<device::DeviceDescriptor>(key), found);
    return found;
}

// The connection descriptor among the stack's keys (set once it is re-keyed), or none.
inline std::shared_ptr<const socket::ConnectionDescriptor> connectionKeyOf(const stack::IoStack& ioStack)
{
    for (const auto& key : ioStack.getKeys())
        if (key->kind() == socket::ConnectionDescriptor::kConnectionKind)
            return std::dynamic_pointer_cast<const socket::ConnectionDescriptor>(key);
    return nullptr;
}

} // namespace comm::io::jinet::test
