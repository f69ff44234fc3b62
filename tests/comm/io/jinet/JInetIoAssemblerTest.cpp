/*
 * Exercises the assembler that turns a socket assembly into an io stack backed by a socket
 * provider. A fixture installs a test io service in a thread harness, builds the assembler with
 * session id 7 and a counting provider source, and closes every stack it made when a test ends.
 * The tests check which assemblies are refused before any provider is asked for, and that equal
 * server sets share one provider while device ids keep rising. They also check how provider
 * failures end an assembly, and how a crypto builder and handler factories stack their handlers
 * above the device.
 */
#include <gtest/gtest.h>

#include "comm/io/jinet/JInetIoAssembler.h"
#include "comm/io/socket/SocketAssembly.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/comm/io/jinet/AssemblerDoubles.h"
#include "tests/support/comm/TestIoService.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::jinet {
namespace {

using socket::SocketAssembly;

// Two hosts with matching ips and ports 443 and 80; hostIndex defaults to -1, and tests pass 0 or
// 1 to pick a host.
config::ServerAddresses gatewayServers(int32 hostIndex = -1)
{
    config::ServerAddresses servers;
    servers.addresses = {QvString(u"gw.test"), QvString(u"gw2.test")};
    servers.ips = {QvString(u"127.0.55.2"), QvString(u"127.0.55.3")};
    servers.ports = {443, 80};
    servers.hostIndex = hostIndex;
    return servers;
}

// The defaults give io system {0, 0}, device type 0 and a plain assembly named gateway; each
// refusal row changes only one of these.
std::shared_ptr<SocketAssembly> assemblyOf(config::ServerAddresses servers, bool secure = false,
                                           net::IoSystem system = {0, 0}, int32 deviceType = 0)
{
    return std::make_shared<SocketAssembly>(system, std::move(servers), QvString(u"gateway"), deviceType, secure);
}

// Returns the text of the stack's descriptor, such as so(1)t, or an empty string when the stack
// has none.
std::string descriptorText(const stack::IoStack& ioStack)
{
    device::DescriptorPtr descriptor;
    ioStack.copyDescriptor(descriptor);
    return descriptor ? qvtest::utf8(descriptor->text()) : std::string();
}

class JInetIoAssemblerTest : public ::testing::Test
{
protected:
    // The test io service is handed to the harness so the stacks it registers can be looked up by
    // descriptor text; 7 is the session id that each provider request later carries.
    JInetIoAssemblerTest()
        : harness(1000000, {nullptr, nullptr, ioService}),
          assembler(std::make_shared<JInetIoAssembler>(harness.stats()->io, scheduler, 7,
                                                        source.source()))
    {
    }

    // Records each stack that was made so the destructor can close it; a failed assembly leaves
    // out null and records nothing.
    int32 assemble(const std::shared_ptr<SocketAssembly>& assembly, std::shared_ptr<stack::IoStack>& out)
    {
        const int32 code = assembler->assemble(assembly, out);
        if (out)
            stacks.push_back(out);
        return code;
    }

    // Closes every recorded stack, then advances the harness one millisecond, giving it a turn
    // after the closes.
    ~JInetIoAssemblerTest() override
    {
        for (const auto& stack : stacks)
            stack->close();
        harness.advanceMilliseconds(1);
    }

    std::shared_ptr<qvtest::TestIoService> ioService = std::make_shared<qvtest::TestIoService>();
    qvtest::ThreadHarness harness;
    std::shared_ptr<socket::JSchedulerAdapter> scheduler =
        std::make_shared<socket::JSchedulerAdapter>(std::make_shared<sockets::jscheduler::JScheduler>());
    test::CountingSource source;
    std::shared_ptr<JInetIoAssembler> assembler;
    std::vector<std::shared_ptr<stack::IoStack>> stacks;
};

TEST_F(JInetIoAssemblerTest, RefusesAssembliesItCannotConnect)
{
    // Clearing the ports leaves servers the assembler cannot connect to, while the name stays set.
    config::ServerAddresses unusable = gatewayServers();
    unusable.ports.clear();
    const struct
    {
        const char* what;
        std::shared_ptr<SocketAssembly> assembly;
        int32 code;
    } rows[] = {
        {"another io system", assemblyOf(gatewayServers(), false, {1, 0}), QvError::eBadParameter},
        {"another transport", assemblyOf(gatewayServers(), false, {0, 2}), QvError::eBadParameter},
        {"asynchronous devices", assemblyOf(gatewayServers(), false, {0, 0}, 1), QvError::eBadParameter},
        {"unix devices", assemblyOf(gatewayServers(), false, {0, 0}, 2), QvError::eBadParameter},
        {"unusable addresses with a name", assemblyOf(unusable), QvError::eVerifyFailed},
    };
    // Each row must fail with its own code and leave deviceStack null.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::shared_ptr<stack::DeviceStack> deviceStack;
        EXPECT_EQ(assembler->createDeviceStack(*row.assembly, deviceStack), row.code);
        EXPECT_EQ(deviceStack, nullptr);
    }
    // Refusals happen before any provider is requested or any device id is taken.
    EXPECT_TRUE(source.requests.empty()) << "no provider is made for a refused assembly";
    EXPECT_EQ(assembler->lastDeviceId(), 0u);

    std::shared_ptr<stack::IoStack> ioStack;
    // A null assembly, and one with an empty name over unusable servers, fail in assemble itself
    // with distinct codes and give no stack.
    EXPECT_EQ(assembler->assemble(nullptr, ioStack), QvError::eNullPointer);
    SocketAssembly nameless(net::IoSystem{}, unusable, QvString(), 0, false);
    EXPECT_EQ(assembler->assemble(std::make_shared<SocketAssembly>(nameless), ioStack), QvError::eNotInitialized);
    EXPECT_EQ(ioStack, nullptr);
}

TEST_F(JInetIoAssemblerTest, SharesOneProviderPerServerSetAndCountsDevices)
{
    std::shared_ptr<stack::IoStack> first, second, third, udp;
    // Host indexes 0 and 1 over the same servers share one provider; changing the ports to {8080}
    // makes a different set and a second provider request.
    ASSERT_EQ(assemble(assemblyOf(gatewayServers(0)), first), QvError::eNoError);
    ASSERT_EQ(assemble(assemblyOf(gatewayServers(1)), second), QvError::eNoError);
    config::ServerAddresses other = gatewayServers();
    other.ports = {8080};
    ASSERT_EQ(assemble(assemblyOf(other), third), QvError::eNoError);

    ASSERT_EQ(source.requests.size(), 2u) << "equal server sets share one provider";
    EXPECT_EQ(source.requests[0].sessionId, 7);
    EXPECT_EQ(source.requests[0].transport, 0u);
    // The provider request joins the ips and the host names with commas and keeps the ports in
    // order.
    EXPECT_EQ(source.requests[0].ipv4Text, "127.0.55.2,127.0.55.3");
    EXPECT_EQ(source.requests[0].hostNames, "gw.test,gw2.test");
    EXPECT_EQ(source.requests[0].ports, (std::vector<uint16>{443, 80}));
    ASSERT_EQ(source.providers[0]->requests.size(), 2u);
    // Each assembly's device asks the shared provider with its own host index; TCP requests carry
    // a 20000 ms limit.
    EXPECT_EQ(source.providers[0]->requests[0].index, 0);
    EXPECT_EQ(source.providers[0]->requests[1].index, 1);
    EXPECT_EQ(source.providers[0]->requests[0].limitMs, 20000u);
    EXPECT_FALSE(source.providers[0]->requests[0].tcpCreatorFlag);

    // The descriptor text is so, the device id in brackets, then t for TCP or u for UDP; the ids
    // count 1, 2, 3 across both providers.
    EXPECT_EQ(descriptorText(*first), "so(1)t");
    EXPECT_EQ(descriptorText(*second), "so(2)t");
    EXPECT_EQ(descriptorText(*third), "so(3)t");
    first->close();
    // After stack 1 is closed the next id is still 4; transport 1 in the io system makes a UDP
    // device with its own provider request and a 60000 ms limit.
    ASSERT_EQ(assemble(assemblyOf(gatewayServers(), false, {0, 1}), udp), QvError::eNoError);
    EXPECT_EQ(descriptorText(*udp), "so(4)u") << "ids never repeat";
    EXPECT_EQ(source.requests.size(), 3u) << "a UDP assembly of the same set asks again for its transport";
    EXPECT_EQ(source.requests.back().transport, 1u);
    EXPECT_EQ(source.providers.back()->requests.front().limitMs, 60000u);
    // The test io service now holds the UDP stack under its descriptor text.
    EXPECT_TRUE(ioService->stacks.count(u"so(4)u"));
}

TEST_F(JInetIoAssemblerTest, AFailedProviderRequestEndsTheAssembly)
{
    // The source fails the provider request; assemble passes that code on and gives no stack.
    source.failure = QvError::eNotImplemented;
    std::shared_ptr<stack::IoStack> ioStack;
    EXPECT_EQ(assemble(assemblyOf(gatewayServers()), ioStack), QvError::eNotImplemented);
    EXPECT_EQ(ioStack, nullptr);
    source.failure = QvError::eNoError;
    // With the failure cleared, the same servers ask again, so a failed request is not remembered.
    ASSERT_EQ(assemble(assemblyOf(gatewayServers()), ioStack), QvError::eNoError);
    EXPECT_EQ(source.requests.size(), 2u) << "a failure is not cached";

    // The provider refuses the host index: the device does not open.
    source.providers.back()->answer = QvError::eBadIndex;
    std::shared_ptr<stack::IoStack> refused;
    // gatewayServers(1) is the same set, so it reuses that provider, whose eBadIndex answer fails
    // the device.
    EXPECT_EQ(assemble(assemblyOf(gatewayServers(1)), refused), QvError::eBadIndex);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(JInetIoAssemblerTest, SetsOneCryptoBuilderAndTakesOnlyRealFactories)
{
    std::vector<std::string> made;
    // Only the first non-null builder is taken, and a second one gives eExists; a null handler
    // factory is refused.
    EXPECT_EQ(assembler->setCryptoBuilder(nullptr), QvError::eNullPointer);
    EXPECT_EQ(assembler->setCryptoBuilder(std::make_shared<test::RecordingCryptoBuilder>(made)), QvError::eNoError);
    EXPECT_EQ(assembler->setCryptoBuilder(std::make_shared<test::RecordingCryptoBuilder>(made)), QvError::eExists);
    EXPECT_EQ(assembler->addHandlerFactory(nullptr), QvError::eNullPointer);
}

// Where the crypto handler goes, what it is asked for, and who does SSL.
TEST_F(JInetIoAssemblerTest, PutsTheCryptoHandlerBelowTheFactoriesHandlers)
{
    std::vector<std::string> made;
    const auto builder = std::make_shared<test::RecordingCryptoBuilder>(made);
    const auto join = std::make_shared<test::NamedHandlerFactory>(made, "join");
    const auto transport = std::make_shared<test::NamedHandlerFactory>(made, "transport");
    // The factories are added join then transport, and the builder is set after them.
    ASSERT_EQ(assembler->addHandlerFactory(join), QvError::eNoError);
    ASSERT_EQ(assembler->addHandlerFactory(transport), QvError::eNoError);
    ASSERT_EQ(assembler->setCryptoBuilder(builder), QvError::eNoError);

    // Host index 1 with a two-entry name list: the builder sees the second host with port 443, and
    // the second name as its suffix.
    config::ServerAddresses named = gatewayServers(1);
    named.names = {QvString(u"a.example"), QvString(u"b.example")};
    std::shared_ptr<stack::IoStack> secure;
    ASSERT_EQ(assemble(assemblyOf(named, true), secure), QvError::eNoError);
    // The crypto handler is made first and the factory handlers follow in registration order, so
    // the top of the three-component stack is the transport handler.
    EXPECT_EQ(made, (std::vector<std::string>{"crypto", "join", "transport"}));
    EXPECT_EQ(secure->componentCount(), 3u);
    comm::stack::StackPtr top;
    secure->getTop(top);
    EXPECT_EQ(top, transport->handler);
    EXPECT_EQ(builder->hosts, std::vector<std::string>{"gw2.test:443"});
    EXPECT_EQ(builder->suffixes, std::vector<std::string>{"b.example"});
    EXPECT_TRUE(source.providers[0]->requests.back().noSsl) << "the crypto handler secures, not the socket library";

    made.clear();
    std::shared_ptr<stack::IoStack> nameless;
    // Host index -1 makes the builder see the first host, gw.test:443.
    ASSERT_EQ(assemble(assemblyOf(gatewayServers(-1), true), nameless), QvError::eNoError);
    EXPECT_EQ(builder->hosts.back(), "gw.test:443");
    EXPECT_EQ(builder->suffixes.back(), "") << "no name list: an empty suffix";

    made.clear();
    std::shared_ptr<stack::IoStack> plain;
    // A plain assembly skips the crypto builder but still gets every factory handler, and its
    // request also asks the socket library for no SSL.
    ASSERT_EQ(assemble(assemblyOf(gatewayServers(), false), plain), QvError::eNoError);
    EXPECT_EQ(made, (std::vector<std::string>{"join", "transport"}));
    EXPECT_TRUE(source.providers[1]->requests.back().noSsl);

    // A builder failure ends the assembly with its code; the fourth device, id 4, was made, and
    // its stack is gone from the io service.
    builder->failure = QvError::eTooMany;
    std::shared_ptr<stack::IoStack> shed;
    EXPECT_EQ(assemble(assemblyOf(gatewayServers(), true), shed), QvError::eTooMany);
    EXPECT_EQ(shed, nullptr);
    EXPECT_FALSE(ioService->stacks.count(u"so(4)t")) << "the stack made for a failed assembly is closed";
}

TEST_F(JInetIoAssemblerTest, WithoutACryptoBuilderTheSocketLibraryDoesSsl)
{
    std::shared_ptr<stack::IoStack> secure, plain;
    // Without a builder the secure request leaves noSsl false, so SSL stays with the socket
    // library, and no handlers are added.
    ASSERT_EQ(assemble(assemblyOf(gatewayServers(), true), secure), QvError::eNoError);
    ASSERT_EQ(assemble(assemblyOf(gatewayServers(), false), plain), QvError::eNoError);
    const auto& requests = source.providers.front()->requests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].noSsl);
    EXPECT_TRUE(requests[1].noSsl);
    EXPECT_EQ(secure->componentCount(), 0u);
}

TEST_F(JInetIoAssemblerTest, CompletesAnIoStackTheAssemblyCarries)
{
    std::vector<std::string> made;
    const auto join = std::make_shared<test::NamedHandlerFactory>(made, "join");
    // With one join factory, the first stack gets one handler.
    ASSERT_EQ(assembler->addHandlerFactory(join), QvError::eNoError);
    std::shared_ptr<stack::IoStack> first;
    ASSERT_EQ(assemble(assemblyOf(gatewayServers()), first), QvError::eNoError);

    // Overrides owner so that assemble is handed an existing stack.
    class CarryingAssembly final : public SocketAssembly
    {
    public:
        CarryingAssembly(const SocketAssembly& base, std::shared_ptr<stack::IoStack> stack)
            : SocketAssembly(base), _stack(std::move(stack))
        {
        }
        std::shared_ptr<stack::IoStack> owner() const override { return _stack; }

    private:
        std::shared_ptr<stack::IoStack> _stack;
    };
    std::shared_ptr<stack::IoStack> completed;
    // An assembly that carries a stack is completed in place: the same stack comes back with a
    // second join handler, and no device is made, so the last id stays 1.
    ASSERT_EQ(assembler->assemble(std::make_shared<CarryingAssembly>(*assemblyOf(gatewayServers()), first), completed),
              QvError::eNoError);
    EXPECT_EQ(completed, first);
    EXPECT_EQ(first->componentCount(), 2u);
    EXPECT_EQ(assembler->lastDeviceId(), 1u) << "no new device";
}

} // namespace
} // namespace comm::io::jinet
