// Throughput of the secure stream (CConn over CBareConn, TLS 1.2 AES128-SHA) in
// memory: 64 KB protected into a byte store, then processed on the other side
// into another, the stores kept across calls as a connection keeps them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/SelfSignedTls.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "sockets/LinkSec/Stream/CConn.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"

namespace {

using linksec::IConnection;
using linksec::stream::CConn;
using linksec::stream::openssl::CBareConn;

// Each protect call seals 65,536 bytes.
constexpr uint32 kChunkBytes = 64 * 1024;

std::shared_ptr<CBareConn> makeBare(const std::shared_ptr<qvbench::ContextOwner>& owner, int32 role)
{
    auto connection = std::make_shared<CBareConn>();
    const QvMemBlock serverId(reinterpret_cast<const uint8*>("bench"), 5);
    std::shared_ptr<qvbench::ExactNameChecker> checker;
    // Only the client gets a name checker, and the server passes a null one. Each side takes its
    // own SSL object from its owner.
    if (role == IConnection::eRoleClient) checker = std::make_shared<qvbench::ExactNameChecker>();
    qvbench::check(connection->init(owner.get(), owner, serverId, role, checker, owner->newSsl()).succeeded(),
                   "init");
    return connection;
}

// One handshake step: reads all of input, appends to output.
bool handshakeStep(CConn& connection, QvMemStore& input, QvMemStore& output)
{
    QvMemReader reader(input);
    // The writer opens at the output's current size, so this step appends after anything the other
    // side has not yet read.
    QvMemWriter writer(output, output.getSize());
    const QvResult result = connection.handshake(reader, writer);
    // Input is emptied after the call because the step consumes all of it, so the next step reads
    // only newly written bytes.
    input.resize(0);
    // eIncomplete means more rounds are needed and is accepted; any other failure stops the
    // benchmark, and only success ends this side's handshake.
    qvbench::check(result.succeeded() || result.getCode() == QvError::eIncomplete, "handshake");
    return result.succeeded();
}

void BM_SecureStreamProtectThenProcess(benchmark::State& state)
{
    const qvbench::Identity identity = qvbench::makeIdentity();
    auto serverOwner = std::make_shared<qvbench::ContextOwner>(qvbench::makeContext(identity, true));
    auto clientOwner = std::make_shared<qvbench::ContextOwner>(qvbench::makeContext(identity, false));
    CConn client;
    CConn server;
    qvbench::check(client.init(makeBare(clientOwner, IConnection::eRoleClient)).succeeded() &&
                       server.init(makeBare(serverOwner, IConnection::eRoleServer)).succeeded(),
                   "stream init");
    QvMemStore toServer;
    QvMemStore toClient;
    bool clientDone = false;
    bool serverDone = false;
    // The client steps first and at first reads an empty toClient. Each side then reads what the
    // other just wrote, for at most 20 rounds.
    for (int step = 0; step < 20 && !(clientDone && serverDone); ++step) {
        if (!clientDone) clientDone = handshakeStep(client, toClient, toServer);
        if (!serverDone) serverDone = handshakeStep(server, toServer, toClient);
    }
    qvbench::check(clientDone && serverDone, "handshake did not finish");

    QvMemStore plaintext;
    plaintext.resize(kChunkBytes);
    // The plaintext is filled with 'p', and the same bytes are protected on every iteration.
    std::memset(plaintext.getData(), 'p', kChunkBytes);
    QvMemStore ciphertext;
    QvMemStore received;
    for (auto _ : state) {
        QvMemReader reader(plaintext);
        QvMemWriter sealed(ciphertext);
        // Protect writes the sealed records into ciphertext, and process reads them straight back
        // on the server side within the same iteration.
        qvbench::check(qvSucceeded(client.protect(reader, sealed)), "protect");
        QvMemReader incoming(ciphertext);
        QvMemWriter opened(received);
        qvbench::check(qvSucceeded(server.process(incoming, opened)), "process");
        benchmark::DoNotOptimize(received.getData());
        // Both stores are emptied after each round trip, so the next protect writes from the start
        // and process never sees the previous iteration's records.
        ciphertext.resize(0);
        received.resize(0);
    }
    // Throughput counts plaintext bytes, each sealed and then opened once per iteration.
    state.SetBytesProcessed(state.iterations() * kChunkBytes);
}
BENCHMARK(BM_SecureStreamProtectThenProcess);

} // namespace
