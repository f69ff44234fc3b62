/*
 * Lets assembler tests check what was asked for and in what order. Each double appends its
 * arguments to public vectors. The crypto builder and the handler factories share one caller-owned
 * list of names, which grows as each handler is made. When a failure field is set, the source or
 * crypto builder returns it after recording the request and before making anything.
 */
#pragma once
// Doubles of the JInet assembler tests: a gateway provider that records what it
// is asked and answers nothing (or a failure), a source that counts the
// providers it makes, and a crypto builder and handler factories whose handlers
// note the order they were made in.

#include <memory>
#include <string>
#include <vector>

#include "comm/io/crypto/ICryptoBuilder.h"
#include "comm/io/handler/IHandlerFactory.h"
#include "comm/io/jinet/SocketProviderSource.h"
#include "comm/stack/AbstractStack.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/IFailOverSocketProvider.h"
#include "tests/support/WideText.h"
#include "tests/support/comm/TestComponent.h"

namespace comm::io::jinet::test {

struct ConnectRequest
{
    // Holds one connectToServer call's arguments as received.
    uint32 limitMs;
    bool noSsl;
    bool tcpCreatorFlag;
    int32 index;
};

class SilentProvider final : public sockets::jinet::IFailOverSocketProvider
{
public:
    int32 connect(uint32, bool, bool, std::shared_ptr<sockets::jscheduler::JSocket>&, int32, int32&,
                  const std::atomic<bool>*) override
    {
        // Only the scheduled connectToServer path is supported; the blocking connect always
        // reports not implemented.
        return QvError::eNotImplemented;
    }
    int32 connectToServer(sockets::jscheduler::IScheduler&, uint32 limitMs, bool noSsl, bool tcpCreatorFlag,
                          std::shared_ptr<sockets::jinet::ISocketConnectListener> listener,
                          std::shared_ptr<sockets::jinet::ISocketConnector>&, int32 index) override
    {
        // Records every call but keeps only the latest listener, so a test can report on it later;
        // the result is answer, success by default.
        requests.push_back({limitMs, noSsl, tcpCreatorFlag, index});
        pending = std::move(listener);
        return answer;
    }
    void setNextTarget(int32) override {}

    int32 answer = QvError::eNoError;
    std::vector<ConnectRequest> requests;
    std::shared_ptr<sockets::jinet::ISocketConnectListener> pending;
};

struct ProviderRequest
{
    int32 sessionId;
    uint32 transport;
    std::string ipv4Text;
    std::string hostNames;
    std::vector<uint16> ports;
};

// Makes a new SilentProvider for each request and keeps them all.
struct CountingSource
{
    SocketProviderSource source()
    {
        // The lambda captures this, so the CountingSource must outlive every use of the returned
        // source.
        return [this](int32 sessionId, uint32 transport, const QvString& ipv4Text, const QvString& hostNames,
                      const std::vector<uint16>& ports, std::shared_ptr<sockets::jinet::ISocketProvider>& out) {
            // Names are kept as UTF-8 so tests compare them with plain strings.
            requests.push_back({sessionId, transport, qvtest::utf8(ipv4Text), qvtest::utf8(hostNames), ports});
            // The request is recorded even when failing, but no provider is made and out is left
            // untouched.
            if (failure != QvError::eNoError)
                return failure;
            providers.push_back(std::make_shared<SilentProvider>());
            out = providers.back();
            return QvError::eNoError;
        };
    }

    int32 failure = QvError::eNoError;
    std::vector<ProviderRequest> requests;
    std::vector<std::shared_ptr<SilentProvider>> providers;
};

inline std::shared_ptr<qvtest::TestComponent> namedComponent(const QvChar* name)
{
    std::shared_ptr<qvtest::TestComponent> component;
    comm::stack::createStack(component, name);
    return component;
}

class RecordingCryptoBuilder final : public crypto::ICryptoBuilder
{
public:
    // Keeps a reference to made, so that list must outlive the builder.
    explicit RecordingCryptoBuilder(std::vector<std::string>& made) : _made(made) {}
    int32 createHandler(const QvString& host, const QvString& suffix,
                        std::shared_ptr<stack::IIoStackComponent>& out) override
    {
        hosts.push_back(qvtest::utf8(host));
        suffixes.push_back(qvtest::utf8(suffix));
        // Host and suffix are recorded before the failure check, so a failing builder still shows
        // what it was asked.
        if (failure != QvError::eNoError)
            return failure;
        // Appends "crypto" only on success, which fixes its place in the shared order list.
        _made.push_back("crypto");
        out = handler = namedComponent(u"Crypto");
        return QvError::eNoError;
    }

    int32 failure = QvError::eNoError;
    std::vector<std::string> hosts;
    std::vector<std::string> suffixes;
    std::shared_ptr<qvtest::TestComponent> handler;

private:
    std::vector<std::string>& _made;
};

class NamedHandlerFactory final : public handler::IHandlerFactory
{
public:
    NamedHandlerFactory(std::vector<std::string>& made, std::string name) : _made(made), _name(std::move(name)) {}
    int32 create(std::shared_ptr<stack::IIoStackComponent>& out) override
    {
        // Each create appends this factory's name and replaces handler with a fresh component, so
        // handler is always the last one made.
        _made.push_back(_name);
        out = handler = namedComponent(u"Handler");
        return QvError::eNoError;
    }

    std::shared_ptr<qvtest::TestComponent> handler;

private:
    std::vector<std::string>& _made;
    std::string _name;
};

} // namespace comm::io::jinet::test
