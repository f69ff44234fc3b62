#pragma once
// The crypto layer of one connection role for one io factory: it makes a
// crypto handle per connection from its CryptoFactory and wraps it in a
// CryptoHandler, or in a ThreadedCryptoHandler when "threaded" is on. A server
// builder sheds new handshakes while "shedThreshold" of them are in progress,
// and offers the classifier of the accepting side with its fake-SSL creator.
// Every reload makes a new CryptoFactory from the loader's current stores.
//
// Held by shared pointer (made by create), used on the threads of the io
// services that own it; it takes no lock.

#include <memory>

#include "comm/io/crypto/CryptoClassifier.h"
#include "comm/io/crypto/CryptoParams.h"
#include "comm/io/crypto/ICryptoBuilder.h"
#include "comm/io/crypto/ICryptoHandle.h"
#include "comm/io/crypto/ICryptoHandlerCreator.h"
#include "comm/io/crypto/UpperStackFactory.h"
#include "comm/logging/SimpleTag.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::io::crypto {
class CryptoDispatcher;
class FakeSSLHandlerCreator;
}

namespace comm::io::crypto::ssl {

class CryptoFactory;

class SSLBuilder final : public ICryptoHandlerCreator, public ICryptoBuilder
{
public:
    // A builder bound to its own weak reference: 2000, or 2004.
    static int32 create(CryptoParams params, UpperStackFactory upper, std::shared_ptr<SSLBuilder>& out);

    SSLBuilder(CryptoParams params, UpperStackFactory upper);
    ~SSLBuilder() override;
    SSLBuilder(const SSLBuilder&) = delete;
    SSLBuilder& operator=(const SSLBuilder&) = delete;

    // createHandler with no host and no expected name.
    int32 create(std::shared_ptr<handler::IProtocolHandler>& out) override;
    // Wraps an existing handle: the shedding check, then the opened handler.
    int32 createHandler(const std::shared_ptr<ICryptoHandle>& handle, std::shared_ptr<handler::IProtocolHandler>& out);
    // A new handle for the host whose certificate must name expectedName (empty:
    // the server-domain check), wrapped as above: 2000, 2011 when shed, 2002
    // before build, or the failure to make the handle or to open the handler.
    int32 createHandler(const QvString& host, const QvString& expectedName,
                        std::shared_ptr<handler::IProtocolHandler>& out);
    // The same for the io assembler.
    int32 createHandler(const QvString& host, const QvString& expectedName,
                        std::shared_ptr<stack::IIoStackComponent>& out) override;
    std::shared_ptr<CryptoClassifier> getClassifier() const { return _classifier; }
    // 2021 without settings or counters; 2004; else reload's answer.
    int32 build();
    // A new CryptoFactory from the loader's current stores; when it cannot be
    // initialised the former one stays and the failure is returned (logged
    // "reload: failed to initialize the crypto factory").
    int32 reload();

    const std::shared_ptr<CryptoFactory>& factory() const { return _factory; }
    const std::shared_ptr<CryptoDispatcher>& dispatcher() const { return _dispatcher; }
    const std::shared_ptr<FakeSSLHandlerCreator>& fakeSslCreator() const { return _fakeSslCreator; }
    const logging::SimpleTag& tag() const { return _tag; }

private:
    int32 _verifyLimits();
    int32 _createHandle(const QvString& host, const QvString& expectedName, std::shared_ptr<ICryptoHandle>& out);
    int32 _makeHandler(const std::shared_ptr<ICryptoHandle>& handle, std::shared_ptr<handler::IProtocolHandler>& out);

    std::weak_ptr<SSLBuilder> _self;
    CryptoParams _params;
    std::shared_ptr<CryptoDispatcher> _dispatcher;
    std::shared_ptr<CryptoFactory> _factory;
    UpperStackFactory _upper;
    std::shared_ptr<FakeSSLHandlerCreator> _fakeSslCreator;
    std::shared_ptr<CryptoClassifier> _classifier;
    logging::SimpleTag _tag{u"SSLBuilder::"};
};

} // namespace comm::io::crypto::ssl
