/*
 * Tests the creator objects that JInetConfig hands out: the lists of sniffer creators and script
 * processor creators, and the TCP and UDP socket creators. Fake IProxyDiscoveryFactory
 * implementations stand in for the built-in one. They record the kind, configuration and enabled
 * flag that each creator passes on, or they return nothing, refuse, or block in the middle of a
 * call. Sniffer creators call the factory with the configuration and then give the new sniffer the
 * listener that matches its kind. The lifetime tests check the rules after the last owner of the
 * configuration is dropped: creators kept past that point answer eBadState, a call already in
 * progress keeps the configuration alive until it returns, and a processor that holds the
 * configuration keeps it alive. The socket tests check socket options and that each socket takes
 * its monitor from the source set when its creator was made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IProxySnifferCreator.h"
#include "sockets/JInet/Sniff/IScriptProcessor.h"
#include "sockets/JInet/Sniff/JProxySnifferBase.h"
#include "sockets/JInet/Sniff/JScriptProcessorCreatorBase.h"
#include "sockets/JScheduler/ISocketIoMonitor.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/support/WideText.h"

using namespace sockets::jinet;
using sockets::jscheduler::JParallelTaskBase;
using sockets::jscheduler::JSocket;

namespace {

// The full list order; entries without "script" are direct sniffers.
const std::vector<std::u16string> kAllSnifferNames = {
    u"IE", u"IE script", u"Firefox", u"Firefox script", u"Netscape", u"Netscape script", u"Registry", u"WPAD script",
};

std::vector<std::u16string> namesOf(const JInetConfig::SnifferCreatorList& creators)
{
    std::vector<std::u16string> names;
    // Converts each creator name to UTF-16 so lists compare with kAllSnifferNames.
    for (const auto& creator : creators)
        names.push_back(qvtest::wide(creator->getName()));
    return names;
}

// Keeps the listeners it is given, so a test can see which kind of listener its creator set.
class RecordingSniffer final : public JProxySnifferBase
{
public:
    void start(sockets::jscheduler::IScheduler&) override {}
    void cancel() override {}
    void setDirectListener(std::shared_ptr<IDirectSnifferListener> listener) override
    {
        directListener = std::move(listener);
    }
    void setScriptListener(std::shared_ptr<IScriptSnifferListener> listener) override
    {
        scriptListener = std::move(listener);
    }

    std::shared_ptr<IDirectSnifferListener> directListener;
    std::shared_ptr<IScriptSnifferListener> scriptListener;
};

class RecordingProcessor final : public IScriptProcessor
{
public:
    explicit RecordingProcessor(bool enabled) : enabled(enabled) {}
    void setUrl(const QvString&) override {}
    void setTargetUrl(const QvString&) override {}
    void setListener(IScriptProcessorListener*) override {}
    void setEventListener(IScriptEventListener*) override {}
    std::shared_ptr<sockets::jscheduler::JParallelTaskBase> asTask() override { return nullptr; }
    // The enabled flag the creator read from the configuration when it built this processor.
    bool enabled;
};

// Builds recording sniffers and processors and remembers what it was asked for.
class RecordingDiscoveryFactory final : public IProxyDiscoveryFactory
{
public:
    // Records the kind and the configuration's address for each call, in call order.
    int32 createSniffer(ProxySnifferKind kind, JInetConfig& config, std::shared_ptr<JProxySnifferBase>& sniffer) override
    {
        kinds.push_back(kind);
        configs.push_back(&config);
        sniffer = std::make_shared<RecordingSniffer>();
        return QvError::eNoError;
    }
    int32 createScriptProcessor(ScriptProcessorKind kind, bool enabled, const std::shared_ptr<JInetConfig>&,
                                std::shared_ptr<IScriptProcessor>& processor) override
    {
        // Records each kind in creation order; ScriptProcessorsFollowTheirSwitchAtEachCreation
        // reads the first two entries.
        processorKinds.push_back(kind);
        processor = std::make_shared<RecordingProcessor>(enabled);
        return QvError::eNoError;
    }

    std::vector<ProxySnifferKind> kinds;
    std::vector<JInetConfig*> configs;
    std::vector<ScriptProcessorKind> processorKinds;
};

// Reads the configuration it is given, as real sniffers do.
class ConfigReadingDiscoveryFactory final : public IProxyDiscoveryFactory
{
public:
    int32 createSniffer(ProxySnifferKind, JInetConfig& config, std::shared_ptr<JProxySnifferBase>& sniffer) override
    {
        // One read for each sniffer made; the count shows whether a creator read the configuration
        // after it was gone.
        parametersSeen.push_back(config.getParameter(IJInetParam::kDisablePacParsing));
        sniffer = std::make_shared<RecordingSniffer>();
        return QvError::eNoError;
    }
    int32 createScriptProcessor(ScriptProcessorKind, bool enabled, const std::shared_ptr<JInetConfig>&,
                                std::shared_ptr<IScriptProcessor>& processor) override
    {
        processor = std::make_shared<RecordingProcessor>(enabled);
        return QvError::eNoError;
    }

    std::vector<int32> parametersSeen;
};

// Claims success but makes nothing.
class EmptyDiscoveryFactory final : public IProxyDiscoveryFactory
{
public:
    int32 createSniffer(ProxySnifferKind, JInetConfig&, std::shared_ptr<JProxySnifferBase>&) override
    {
        // Returns success but leaves the output null; the creators answer eNoMemory for this.
        return QvError::eNoError;
    }
    int32 createScriptProcessor(ScriptProcessorKind, bool, const std::shared_ptr<JInetConfig>&,
                                std::shared_ptr<IScriptProcessor>&) override
    {
        return QvError::eNoError;
    }
};

class DirectListener final : public IDirectSnifferListener
{
public:
    void resolve(const JProxyEndpoint&, const FidelityScore&, const JDetectorsHistory&) override {}
};
class ScriptListener final : public IScriptSnifferListener
{
public:
    void add(const QvString&, const FidelityScore&, int32) override {}
};

// Builds nothing: what a configuration without built-in sniffers answers.
class RefusingDiscoveryFactory final : public IProxyDiscoveryFactory
{
public:
    int32 createSniffer(ProxySnifferKind, JInetConfig&, std::shared_ptr<JProxySnifferBase>& sniffer) override
    {
        // Clears the output as well as refusing, so a null result in the checks comes from the
        // factory.
        sniffer.reset();
        return QvError::eNotImplemented;
    }
    int32 createScriptProcessor(ScriptProcessorKind, bool, const std::shared_ptr<JInetConfig>&,
                                std::shared_ptr<IScriptProcessor>& processor) override
    {
        processor.reset();
        return QvError::eNotImplemented;
    }
};

class NullIoMonitor final : public sockets::jscheduler::ISocketIoMonitor
{
public:
    void onOpened() override {}
    void onConnecting(const sockets::jscheduler::JSocketAddress&) override {}
    void onConnected() override {}
    void onClosing() override {}
    void onWritten(const uint8*, uint32) override {}
    void onRead(const uint8*, uint32) override {}
    void onWriteError(int32, const QvChar*) override {}
    void onReadError(int32, const QvChar*) override {}
};

// Hands out a new monitor per socket and remembers them.
class RecordingIoMonitorSource final : public IJInetIoMonitorSource
{
public:
    int32 getServiceId() const override { return JInetServiceId::eSocketIoMonitorSource; }
    // Each call makes a new monitor, and made.back() is the monitor of the latest socket.
    void createIoMonitor(std::shared_ptr<sockets::jscheduler::ISocketIoMonitor>& monitor) override
    {
        monitor = std::make_shared<NullIoMonitor>();
        made.push_back(monitor);
    }

    std::vector<std::shared_ptr<sockets::jscheduler::ISocketIoMonitor>> made;
};

// Every creator of the lists answers the code and makes nothing.
void expectEveryCreatorRefuses(const JInetConfig::SnifferCreatorList& sniffers,
                               const JInetConfig::ScriptProcessorCreatorList& processors, int32 code)
{
    // Each sniffer creator is tried through both createTask and createSniffer, and every output
    // must stay null.
    for (const auto& creator : sniffers) {
        std::shared_ptr<JParallelTaskBase> task;
        EXPECT_EQ(creator->createTask(std::make_shared<DirectListener>(), std::make_shared<ScriptListener>(), task),
                  code)
            << qvtest::utf8(creator->getName());
        EXPECT_EQ(task, nullptr);
        std::shared_ptr<JProxySnifferBase> sniffer;
        EXPECT_EQ(creator->createSniffer(sniffer), code);
        EXPECT_EQ(sniffer, nullptr);
    }
    for (const auto& creator : processors) {
        std::shared_ptr<IScriptProcessor> processor;
        EXPECT_EQ(creator->create(processor), code);
        EXPECT_EQ(processor, nullptr);
    }
}

// The address family passed to createSocket in every socket test.
constexpr int32 kIpv4 = 2;

} // namespace

TEST(JInetConfigCreatorTest, SnifferCreatorsComeInTheirFixedOrder)
{
    JInetConfig config;
    EXPECT_EQ(namesOf(*config.getSnifferCreators()), kAllSnifferNames);
    EXPECT_EQ(namesOf(*config.getDirectSnifferCreators()),
              (std::vector<std::u16string>{u"IE", u"Firefox", u"Netscape", u"Registry"}));
    // The direct list shares the creators of the full list.
    EXPECT_EQ(config.getDirectSnifferCreators()->at(3), config.getSnifferCreators()->at(6));
}

TEST(JInetConfigCreatorTest, WithoutBuiltInSniffersEveryCreatorAnswersNotImplemented)
{
    const auto owned = std::make_shared<JInetConfig>(std::make_shared<RefusingDiscoveryFactory>());
    const JInetConfig& config = *owned;
    // Every creator, sniffer and processor alike, passes the factory's refusal through unchanged.
    expectEveryCreatorRefuses(*config.getSnifferCreators(), config.getScriptProcessorCreators(),
                              QvError::eNotImplemented);
}

TEST(JInetConfigCreatorTest, EachSnifferGetsTheListenerOfItsKind)
{
    auto factory = std::make_shared<RecordingDiscoveryFactory>();
    const auto owned = std::make_shared<JInetConfig>(factory);
    JInetConfig& config = *owned;
    auto direct = std::make_shared<DirectListener>();
    auto script = std::make_shared<ScriptListener>();

    // Follows the order of kAllSnifferNames: script sniffers sit at odd indexes, and index 7 is
    // WPAD script.
    const bool isScript[] = {false, true, false, true, false, true, false, true};
    const auto& creators = *config.getSnifferCreators();
    ASSERT_EQ(creators.size(), 8u);
    for (std::size_t index = 0; index < creators.size(); ++index) {
        std::shared_ptr<JParallelTaskBase> task;
        ASSERT_EQ(creators[index]->createTask(direct, script, task), QvError::eNoError);
        // The task handed back is the sniffer the factory made.
        auto sniffer = std::dynamic_pointer_cast<RecordingSniffer>(task);
        ASSERT_NE(sniffer, nullptr);
        if (isScript[index]) {
            EXPECT_EQ(sniffer->scriptListener, script) << index;
            EXPECT_EQ(sniffer->directListener, nullptr) << index;
        } else {
            EXPECT_EQ(sniffer->directListener, direct) << index;
            EXPECT_EQ(sniffer->scriptListener, nullptr) << index;
        }
    }
    const std::vector<ProxySnifferKind> expectedKinds = {
        ProxySnifferKind::eIeDirect,       ProxySnifferKind::eIeScript,       ProxySnifferKind::eFirefoxDirect,
        ProxySnifferKind::eFirefoxScript,  ProxySnifferKind::eNetscapeDirect, ProxySnifferKind::eNetscapeScript,
        ProxySnifferKind::eRegistry,       ProxySnifferKind::eWpadScript,
    };
    EXPECT_EQ(factory->kinds, expectedKinds);
    // Each sniffer was built from the configuration itself, not a copy.
    for (JInetConfig* given : factory->configs)
        EXPECT_EQ(given, &config);
}

TEST(JInetConfigCreatorTest, AFactoryThatMakesNothingCountsAsOutOfMemory)
{
    const auto owned = std::make_shared<JInetConfig>(std::make_shared<EmptyDiscoveryFactory>());
    const JInetConfig& config = *owned;
    std::shared_ptr<JParallelTaskBase> task;
    // Null listeners are accepted here because the factory makes no sniffer to give them to.
    EXPECT_EQ(config.getSnifferCreators()->front()->createTask(nullptr, nullptr, task), QvError::eNoMemory);
    EXPECT_EQ(task, nullptr);
    std::shared_ptr<IScriptProcessor> processor;
    EXPECT_EQ(config.getScriptProcessorCreators().front()->create(processor), QvError::eNoMemory);
}

TEST(JInetConfigCreatorTest, ScriptProcessorsFollowTheirSwitchAtEachCreation)
{
    auto factory = std::make_shared<RecordingDiscoveryFactory>();
    const auto owned = std::make_shared<JInetConfig>(factory);
    JInetConfig& config = *owned;
    const auto& creators = config.getScriptProcessorCreators();
    ASSERT_EQ(creators.size(), 2u);

    // Makes a new processor and returns the enabled flag it was built with.
    auto enabledOf = [](IScriptProcessorCreator& creator) {
        std::shared_ptr<IScriptProcessor> processor;
        EXPECT_EQ(creator.create(processor), QvError::eNoError);
        return std::dynamic_pointer_cast<RecordingProcessor>(processor)->enabled;
    };
    IScriptProcessorCreator& parser = *creators[0];
    IScriptProcessorCreator& winHttp = *creators[1];
    EXPECT_TRUE(enabledOf(parser));
    EXPECT_TRUE(enabledOf(winHttp));

    // Each switch affects only its own creator: kDisablePacParsing turns off the parser and
    // kDisablePacWinHttp turns off the WinHttp processor.
    ASSERT_EQ(config.setParameter(IJInetParam::kDisablePacParsing, 1), QvError::eNoError);
    EXPECT_FALSE(enabledOf(parser));
    EXPECT_TRUE(enabledOf(winHttp));

    // The parsing switch is cleared first, so the next step tests the WinHttp switch alone.
    ASSERT_EQ(config.setParameter(IJInetParam::kDisablePacParsing, 0), QvError::eNoError);
    ASSERT_EQ(config.setParameter(IJInetParam::kDisablePacWinHttp, 1), QvError::eNoError);
    EXPECT_TRUE(enabledOf(parser));
    EXPECT_FALSE(enabledOf(winHttp));

    // The first two creations, made by parser then winHttp, show which kind each creator asks for.
    EXPECT_EQ(factory->processorKinds.front(), ScriptProcessorKind::eParser);
    EXPECT_EQ(factory->processorKinds.at(1), ScriptProcessorKind::eWinHttp);
}

TEST(JInetConfigCreatorTest, TcpSocketsGetTheirOptionsAndTheSourcesMonitor)
{
    JInetConfig config;
    auto source = std::make_shared<RecordingIoMonitorSource>();
    ASSERT_EQ(config.setIoMonitorSource(source), QvError::eNoError);

    // No-delay and keep-alive are set on every TCP socket; address reuse is set only when the
    // creator was made with reuse.
    for (bool reuse : {false, true}) {
        std::shared_ptr<JSocket> socket = config.createTcpSocketCreator(reuse)->createSocket(kIpv4);
        ASSERT_NE(socket, nullptr);
        EXPECT_NE(socket->getOption(JSocket::eOptionNoDelay), 0);
        EXPECT_NE(socket->getOption(JSocket::eOptionKeepAlive), 0);
        EXPECT_EQ(socket->getOption(JSocket::eOptionReuseAddress) != 0, reuse);
        ASSERT_FALSE(source->made.empty());
        // Each socket gets the monitor made for it, the most recent one from the source.
        EXPECT_EQ(socket->getIoMonitor(), source->made.back());
    }
}

TEST(JInetConfigCreatorTest, UdpSocketsGetNoOptions)
{
    JInetConfig config;
    std::shared_ptr<JSocket> socket = config.createUdpSocketCreator()->createSocket(kIpv4);
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->getOption(JSocket::eOptionReuseAddress), 0);
    EXPECT_EQ(socket->getOption(JSocket::eOptionBroadcast), 0);
    // No monitor source is set in this configuration, so the socket has none.
    EXPECT_EQ(socket->getIoMonitor(), nullptr);
}

TEST(JInetConfigCreatorTest, SocketCreatorsKeepTheSourceOfTheirCreation)
{
    JInetConfig config;
    auto before = config.createTcpSocketCreator(false);
    auto source = std::make_shared<RecordingIoMonitorSource>();
    ASSERT_EQ(config.setIoMonitorSource(source), QvError::eNoError);

    // The creator made before the source was set never asks the new source for a monitor.
    std::shared_ptr<JSocket> socket = before->createSocket(kIpv4);
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->getIoMonitor(), nullptr);
    EXPECT_TRUE(source->made.empty());

    socket = config.createUdpSocketCreator()->createSocket(kIpv4);
    ASSERT_NE(socket, nullptr);
    // Exactly one monitor was made, for this UDP socket, which confirms the older creator made
    // none.
    ASSERT_EQ(source->made.size(), 1u);
    EXPECT_EQ(socket->getIoMonitor(), source->made.front());
}

// The lists are shared and may outlive the configuration: creators used then answer
// eBadState and read nothing of it.
TEST(JInetConfigCreatorTest, CreatorsKeptAfterTheConfigurationIsGoneAnswerBadState)
{
    auto factory = std::make_shared<ConfigReadingDiscoveryFactory>();
    auto config = std::make_shared<JInetConfig>(factory);
    const std::shared_ptr<const JInetConfig::SnifferCreatorList> sniffers = config->getSnifferCreators();
    const std::shared_ptr<const JInetConfig::SnifferCreatorList> directSniffers = config->getDirectSnifferCreators();
    const JInetConfig::ScriptProcessorCreatorList processors = config->getScriptProcessorCreators();
    std::shared_ptr<JParallelTaskBase> task;
    // The single successful call before the reset gives the one parameter read counted at the end.
    ASSERT_EQ(sniffers->front()->createTask(nullptr, nullptr, task), QvError::eNoError);
    config.reset();

    expectEveryCreatorRefuses(*sniffers, processors, QvError::eBadState);
    // The direct list shares its creators with the full list and refuses in the same way.
    expectEveryCreatorRefuses(*directSniffers, {}, QvError::eBadState);
    EXPECT_EQ(factory->parametersSeen.size(), 1u);
}

namespace {

// A latch with a bounded wait, for the two threads of a lifetime test.
class Signal
{
public:
    void raise()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _raised = true;
        _changed.notify_all();
    }
    bool waitRaised()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // Returns false if nothing is raised within 30 seconds, so a hung thread fails the test
        // instead of blocking it.
        return _changed.wait_for(lock, std::chrono::seconds(30), [this] { return _raised; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _raised = false;
};

// Keeps the configuration it was made with, as the script parser does.
class ConfigKeepingProcessor final : public IScriptProcessor
{
public:
    explicit ConfigKeepingProcessor(std::shared_ptr<JInetConfig> config) : config(std::move(config)) {}
    void setUrl(const QvString&) override {}
    void setTargetUrl(const QvString&) override {}
    void setListener(IScriptProcessorListener*) override {}
    void setEventListener(IScriptEventListener*) override {}
    std::shared_ptr<sockets::jscheduler::JParallelTaskBase> asTask() override { return nullptr; }
    std::shared_ptr<JInetConfig> config;
};

// Waits inside its call, with the configuration in hand, until the test has
// dropped the configuration's owner; then reads it, as a slow sniffer would.
class WaitingDiscoveryFactory final : public IProxyDiscoveryFactory
{
public:
    int32 createSniffer(ProxySnifferKind, JInetConfig& config, std::shared_ptr<JProxySnifferBase>& sniffer) override
    {
        // Tells the test that the call has started, then holds the configuration reference until
        // the test has dropped its owner.
        inside.raise();
        ownerDropped.waitRaised();
        // Checked before reading the configuration, to show the object was still owned while the
        // call used it.
        aliveDuringCall = !watched.expired();
        parameterSeen = config.getParameter(IJInetParam::kDisablePacParsing);
        sniffer = std::make_shared<RecordingSniffer>();
        return QvError::eNoError;
    }
    int32 createScriptProcessor(ScriptProcessorKind, bool, const std::shared_ptr<JInetConfig>& config,
                                std::shared_ptr<IScriptProcessor>& processor) override
    {
        // The processor keeps the shared configuration it is given, which keeps that configuration
        // alive.
        processor = std::make_shared<ConfigKeepingProcessor>(config);
        return QvError::eNoError;
    }

    Signal inside;
    Signal ownerDropped;
    // Set by the test, so the call can tell whether the configuration still has an owner.
    std::weak_ptr<JInetConfig> watched;
    bool aliveDuringCall = false;
    int32 parameterSeen = -1;
};

} // namespace

TEST(JInetConfigCreatorTest, ACallInProgressKeepsTheConfigurationAliveToItsEnd)
{
    auto factory = std::make_shared<WaitingDiscoveryFactory>();
    auto config = std::make_shared<JInetConfig>(factory);
    // The parameter set here must be the value the late read inside the call sees.
    ASSERT_EQ(config->setParameter(IJInetParam::kDisablePacParsing, 1), QvError::eNoError);
    factory->watched = config;
    const std::shared_ptr<IProxySnifferCreator> creator = config->getSnifferCreators()->front();
    int32 created = 0;
    // created is read only after join, so the two threads never use it at the same time.
    std::thread caller([&] {
        std::shared_ptr<JParallelTaskBase> task;
        created = creator->createTask(nullptr, nullptr, task);
    });
    // Waits until the call is inside the factory, so the reset below happens during the call.
    ASSERT_TRUE(factory->inside.waitRaised());
    config.reset();   // the owner goes while the call runs
    factory->ownerDropped.raise();
    caller.join();
    EXPECT_EQ(created, QvError::eNoError);
    EXPECT_TRUE(factory->aliveDuringCall) << "the configuration went while a creator's call used it";
    EXPECT_EQ(factory->parameterSeen, 1);
    // Once the call returns nothing still owns the configuration, so the creator held it only for
    // the length of the call.
    EXPECT_TRUE(factory->watched.expired()) << "the call let go of the configuration when it ended";
    std::shared_ptr<JParallelTaskBase> task;
    // With the configuration gone, the same creator now refuses.
    EXPECT_EQ(creator->createTask(nullptr, nullptr, task), QvError::eBadState);
}

TEST(JInetConfigCreatorTest, AProcessorThatKeepsTheConfigurationKeepsItAlive)
{
    for (const bool realParser : {false, true}) {
        SCOPED_TRACE(realParser ? "the script parser" : "a processor that keeps what it is given");
        auto factory = std::make_shared<WaitingDiscoveryFactory>();
        // A default configuration uses the built-in factory, whose first processor creator is the
        // script parser, the parser index seen in ScriptProcessorsFollowTheirSwitchAtEachCreation.
        auto config = realParser ? std::make_shared<JInetConfig>() : std::make_shared<JInetConfig>(factory);
        const std::weak_ptr<JInetConfig> watched = config;
        std::shared_ptr<IScriptProcessor> processor;
        ASSERT_EQ(config->getScriptProcessorCreators().front()->create(processor), QvError::eNoError);
        config.reset();
        EXPECT_FALSE(watched.expired()) << "the processor holds a configuration that is gone";
        // Dropping the processor releases the last owner, so the configuration then goes.
        processor.reset();
        EXPECT_TRUE(watched.expired());
    }
}
