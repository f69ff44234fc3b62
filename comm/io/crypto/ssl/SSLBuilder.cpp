/*
 * Makes the protocol handlers for one connection role. create builds the shared builder and stores
 * its own weak reference, and build needs that reference to enter itself as the classifier's TLS
 * creator, so create must come before build. build sets the log tag, makes a dispatcher when
 * threaded is on and a fake-SSL creator in server mode, makes the classifier, and then reloads to
 * get the first CryptoFactory. Each createHandler runs the shedding check and, unless it is given
 * a handle, makes one from the current factory. It then wraps the handle in a threaded or plain
 * handler and opens that handler before returning it.
 */
#include "comm/io/crypto/ssl/SSLBuilder.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/crypto/CryptoDispatcher.h"
#include "comm/io/crypto/CryptoHandler.h"
#include "comm/io/crypto/FakeSSLHandlerCreator.h"
#include "comm/io/crypto/ThreadedCryptoHandler.h"
#include "comm/io/crypto/ssl/CryptoFactory.h"
#include "comm/logging/Log.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::io::crypto::ssl {

namespace {

// Upper bound on the tag text built in build; the longest text, such as "SSLBuilder[ST]::", is far
// shorter.
constexpr int32 kTagLimit = 128;

} // namespace

int32 SSLBuilder::create(CryptoParams params, UpperStackFactory upper, std::shared_ptr<SSLBuilder>& out)
{
    out = collect::makeSharedNoThrow<SSLBuilder>(std::move(params), std::move(upper));
    if (!out) return QvError::eNoMemory;
    // build turns this weak reference into the TLS creator it gives the classifier, so a builder
    // made without create hands the classifier an empty one.
    out->_self = out;
    return QvError::eNoError;
}

SSLBuilder::SSLBuilder(CryptoParams params, UpperStackFactory upper)
    : _params(std::move(params)), _upper(std::move(upper))
{
}

SSLBuilder::~SSLBuilder() = default;

int32 SSLBuilder::build()
{
    if (!_params.config || !_params.stats) return QvError::ePreconditionFailed;
    // Example: a server with variant 0 gets the tag "SSLBuilder[ST]::", and a client with a
    // nonzero variant gets "SSLBuilder[CU]::".
    const QvChar role = _params.mode.isServer() ? u'S' : u'C';
    const QvChar variant = _params.mode.variant != 0 ? u'U' : u'T';
    QvString text;
    text.formatLimited(kTagLimit, u"SSLBuilder[%c%c]::", role, variant);
    _tag = logging::SimpleTag(text);
    // _makeHandler picks the threaded handler only when a dispatcher exists, so this setting is
    // read once, here.
    if (_params.config->threaded) {
        const int32 code = CryptoDispatcher::create(_dispatcher);
        if (qvFailed(code)) return code;
    }
    // The test is equality with kServerMode, not isServer; any other mode leaves the classifier
    // with an empty fake-SSL creator.
    if (_params.mode == kServerMode) {
        _fakeSslCreator = collect::makeSharedNoThrow<FakeSSLHandlerCreator>(_upper);
        if (!_fakeSslCreator) return QvError::eNoMemory;
    }
    // The classifier holds both creators as weak references, so it does not keep alive the builder
    // that owns it.
    const std::weak_ptr<ICryptoHandlerCreator> tlsCreator = std::shared_ptr<ICryptoHandlerCreator>(_self.lock());
    _classifier = collect::makeSharedNoThrow<CryptoClassifier>(
        tlsCreator, std::weak_ptr<ICryptoHandlerCreator>(_fakeSslCreator), _params.stats);
    if (!_classifier) return QvError::eNoMemory;
    // A successful build always leaves a factory in place, except for a nonzero variant, which
    // reload skips.
    return reload();
}

int32 SSLBuilder::reload()
{
    // With a nonzero variant no factory is ever made, so every host-based createHandler fails in
    // _createHandle with eNullPointer.
    if (_params.mode.variant != 0) return QvError::eNoError;
    const auto factory = collect::makeSharedNoThrow<CryptoFactory>(_params);
    if (!factory) return QvError::eNoMemory;
    const int32 code = factory->init();
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"reload: failed to initialize the crypto factory");
        return code;
    }
    // The factory is swapped only after init succeeds, so a failed reload keeps the previous
    // factory in use.
    _factory = factory;
    return QvError::eNoError;
}

int32 SSLBuilder::create(std::shared_ptr<handler::IProtocolHandler>& out)
{
    return createHandler(QvString(), QvString(), out);
}

int32 SSLBuilder::createHandler(const std::shared_ptr<ICryptoHandle>& handle,
                                std::shared_ptr<handler::IProtocolHandler>& out)
{
    out.reset();
    // This path needs no factory: a handle from elsewhere only passes the shedding check before it
    // is wrapped.
    const int32 code = _verifyLimits();
    if (qvFailed(code)) return code;
    return _makeHandler(handle, out);
}

int32 SSLBuilder::createHandler(const QvString& host, const QvString& expectedName,
                                std::shared_ptr<handler::IProtocolHandler>& out)
{
    out.reset();
    int32 code = _verifyLimits();
    std::shared_ptr<ICryptoHandle> handle;
    // The codes are chained: when the connection is shed, no handle is made.
    if (!qvFailed(code)) code = _createHandle(host, expectedName, handle);
    if (qvFailed(code)) return code;
    return _makeHandler(handle, out);
}

int32 SSLBuilder::createHandler(const QvString& host, const QvString& expectedName,
                                std::shared_ptr<stack::IIoStackComponent>& out)
{
    std::shared_ptr<handler::IProtocolHandler> handler;
    const int32 code = createHandler(host, expectedName, handler);
    // The handler is empty after any failure, so out is cleared as well and the code carries the
    // reason.
    out = handler;
    return code;
}

int32 SSLBuilder::_verifyLimits()
{
    // Example: with threshold 100, ongoing 99 passes, while ongoing 100 adds one to rejected and
    // answers eTooMany. A zero threshold, a client, or missing counters never shed.
    const uint32 threshold = _params.config ? _params.config->shedThreshold : 0;
    if (!_params.mode.isServer() || threshold == 0 || !_params.stats) return QvError::eNoError;
    if (_params.stats->ongoing < threshold) return QvError::eNoError;
    ++_params.stats->rejected;
    logging::log(3, _tag, u"_verifyLimits: shedding connection due to handshake threshold %d",
                 static_cast<int32>(threshold));
    return QvError::eTooMany;
}

int32 SSLBuilder::_createHandle(const QvString& host, const QvString& expectedName,
                                std::shared_ptr<ICryptoHandle>& out)
{
    if (!_factory) return QvError::eNullPointer;
    // The host is serialized by writeString into a memory store, and that store is the server id
    // the factory keys the connection by.
    QvMemStore serverId;
    QvMemWriter writer(serverId);
    int32 code = writer.writeString(host);
    if (!qvFailed(code)) code = _factory->createHandle(serverId, expectedName, out);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_createHandle: failed to create crypto handle");
        return code;
    }
    return QvError::eNoError;
}

int32 SSLBuilder::_makeHandler(const std::shared_ptr<ICryptoHandle>& handle,
                               std::shared_ptr<handler::IProtocolHandler>& out)
{
    int32 code = QvError::eNoError;
    // A dispatcher exists only when threaded was on at build.
    if (_dispatcher) {
        std::shared_ptr<ThreadedCryptoHandler> threaded;
        code = comm::stack::createStack(threaded, _params, handle, _upper, _dispatcher);
        out = threaded;
    } else {
        std::shared_ptr<CryptoHandler> plain;
        code = comm::stack::createStack(plain, _params, handle, _upper);
        out = plain;
    }
    // An empty handler is reported as eNoMemory ahead of whatever code createStack returned.
    if (!out) return QvError::eNoMemory;
    // The handler is opened only when the stack was built; on any failure it is dropped, so
    // callers never get a handler that is not open.
    if (!qvFailed(code)) code = out->open(nullptr);
    if (qvFailed(code)) {
        out.reset();
        return code;
    }
    return QvError::eNoError;
}

} // namespace comm::io::crypto::ssl
