// RPC over the whole endpoint stack (RpcCompareSupport.h) against a gRPC
// unary call over TLS on loopback, one call at a time: 100 characters of
// parameters, and 64 KiB. The gRPC server answers every call at once with 100
// bytes; both sides make a new connection once, before the rounds.

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

#include "RpcCompareSupport.h"
#include "SideBySide.h"
#include "bench/SelfSignedTls.h"

namespace {

// Prints two rows from qvbench::compare: 20 calls with 100 characters of parameters, then 4 calls
// with 64 KiB, each call awaited before the next. The gRPC side starts a TLS server on a port the
// system picks, using a self-signed identity from makeIdentity. Its client channel trusts exactly
// that certificate. Calls go through a generic stub on one completion queue that the client blocks
// on. The server runs a callback generic service whose reactors send a fixed answer. Strings and
// request buffers are built before the rounds, so their making isn't timed.
constexpr int kSmallCalls = 20;
constexpr size_t kSmallBytes = 100;
constexpr size_t kLargeBytes = 64 * 1024;
constexpr int kLargeCalls = 4;
constexpr const char* kMethod = "/bench.Echo/Call";

// Writes PEM text through write into a memory BIO and copies it out. The pointer from
// BIO_get_mem_data belongs to the BIO, so the copy must be made before the unique_ptr frees it.
// OpenSSL's PEM writers answer 1 on success.
template <typename WriteT>
std::string pemOf(WriteT write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    qvbench::check(write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

// A buffer of one slice holding size bytes, each equal to fill; it serves for both the requests
// and the server's answer.
grpc::ByteBuffer bufferOf(size_t size, char fill)
{
    const std::string bytes(size, fill);
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

// Every call of any method is answered at once with 100 bytes.
class AnswerAtOnce final : public grpc::CallbackGenericService
{
public:
    // Each call gets a new Reactor, allocated here and deleted by itself in OnDone.
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext*) override
    {
        return new Reactor();
    }

private:
    class Reactor final : public grpc::ServerGenericBidiReactor
    {
    public:
        // The loop for each call is: read a message, write the fixed answer, then read again. In a
        // unary call the second read fails once the client has sent its one message, and the call
        // finishes with OK. A failed write finishes it the same way.
        Reactor() : _answer(bufferOf(kSmallBytes, 'a')) { StartRead(&_request); }
        void OnReadDone(bool ok) override
        {
            if (!ok) {
                Finish(grpc::Status::OK);
                return;
            }
            StartWrite(&_answer);
        }
        void OnWriteDone(bool ok) override
        {
            if (!ok) {
                Finish(grpc::Status::OK);
                return;
            }
            StartRead(&_request);
        }
        void OnDone() override { delete this; }

    private:
        grpc::ByteBuffer _request;
        grpc::ByteBuffer _answer;
    };
};

class GrpcPeer
{
public:
    GrpcPeer()
    {
        const qvbench::Identity identity = qvbench::makeIdentity();
        const std::string certificate =
            pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, identity.certificate.get()); });
        const std::string key = pemOf([&](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        grpc::SslServerCredentialsOptions serverOptions;
        serverOptions.pem_key_cert_pairs.push_back({key, certificate});
        int port = 0;
        grpc::ServerBuilder builder;
        // Port 0 lets the system choose. BuildAndStart stores the chosen port in port, so a 0
        // afterwards means no port was bound.
        builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(serverOptions), &port);
        builder.RegisterCallbackGenericService(&_service);
        _server = builder.BuildAndStart();
        qvbench::check(_server != nullptr && port != 0, "gRPC server");

        grpc::SslCredentialsOptions clientOptions;
        // The client takes the server's own self-signed certificate as its root. The name override
        // makes TLS check that certificate against kServerName instead of against the address
        // 127.0.0.1.
        clientOptions.pem_root_certs = certificate;
        grpc::ChannelArguments arguments;
        arguments.SetSslTargetNameOverride(qvbench::kServerName);
        _channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::SslCredentials(clientOptions),
                                             arguments);
        _stub = std::make_unique<grpc::GenericStub>(_channel);
    }
    ~GrpcPeer()
    {
        // The server stops first. Then the queue is shut down and drained until Next answers
        // false, which a completion queue needs before it is destroyed.
        _server->Shutdown();
        _queue.Shutdown();
        void* tag = nullptr;
        bool ok = false;
        while (_queue.Next(&tag, &ok)) {
        }
    }
    GrpcPeer(const GrpcPeer&) = delete;
    GrpcPeer& operator=(const GrpcPeer&) = delete;

    void call(const grpc::ByteBuffer& request)
    {
        // A ClientContext serves only one call, so each call makes its own.
        grpc::ClientContext context;
        const auto reader = _stub->PrepareUnaryCall(&context, kMethod, request, &_queue);
        reader->StartCall();
        grpc::ByteBuffer answer;
        grpc::Status status;
        // this is the tag. Next blocks until this call has finished, so calls run strictly one at
        // a time. The answer is dropped once ok, the tag and the status have been checked.
        reader->Finish(&answer, &status, this);
        void* tag = nullptr;
        bool ok = false;
        qvbench::check(_queue.Next(&tag, &ok) && ok && tag == this && status.ok(), "gRPC call");
    }

private:
    AnswerAtOnce _service;
    std::unique_ptr<grpc::Server> _server;
    std::shared_ptr<grpc::Channel> _channel;
    std::unique_ptr<grpc::GenericStub> _stub;
    grpc::CompletionQueue _queue;
};

} // namespace

int main()
{
    qvbench::warmHeap();
    rpcbench::Environment environment;
    rpcbench::Endpoint endpoint(environment, 1);
    GrpcPeer grpcPeer;
    const std::string small(kSmallBytes, 'q');
    const std::string large(kLargeBytes, 'Q');
    // Same sizes and fills as the endpoint's strings, so both sides carry the same parameters.
    const grpc::ByteBuffer smallRequest = bufferOf(kSmallBytes, 'q');
    const grpc::ByteBuffer largeRequest = bufferOf(kLargeBytes, 'Q');

    qvbench::printRow(qvbench::compare(
                          "RPC 100 characters, 20 calls one at a time",
                          [&] {
                              for (int call = 0; call < kSmallCalls; ++call) endpoint.call(0, small);
                          },
                          [&] {
                              for (int call = 0; call < kSmallCalls; ++call) grpcPeer.call(smallRequest);
                          }),
                      "gRPC unary");
    qvbench::printRow(qvbench::compare(
                          "RPC 64 KiB, 4 calls one at a time",
                          [&] {
                              for (int call = 0; call < kLargeCalls; ++call) endpoint.call(0, large);
                          },
                          [&] {
                              for (int call = 0; call < kLargeCalls; ++call) grpcPeer.call(largeRequest);
                          },
                          5),
                      "gRPC unary");
    return 0;
}
