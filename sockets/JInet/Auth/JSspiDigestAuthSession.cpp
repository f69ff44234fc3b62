/*
 * Answers Digest challenges through JSspiHandles once onCredentials has made the package's
 * credentials. handleChallenge keeps the challenge parameters, then gets the body's MD5 in one of
 * three ways: the digest of no bytes when the request has no body, the digest already cached on
 * the body reader, or a JSspiDigestBodyHasher that reports back through onHashDone or
 * onHashFailed. Every path ends in _respond, which feeds the parameters, method and hex digest to
 * one context step and sends "Digest " plus the package's text. All failures reach the listener
 * through onAuthFailed, and _hasher is non-null only while a hash is running.
 */
#include "sockets/JInet/Auth/JSspiDigestAuthSession.h"

#include <new>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/QvMd5Local.h"
#include "sockets/JHttp/JHttpRequest.h"
#include "sockets/JInet/Auth/IAuthListener.h"
#include "sockets/JInet/Auth/JAuthSchemeMatch.h"
#include "sockets/JInet/Auth/JChallengeRealm.h"
#include "sockets/JInet/Auth/JSspiDigestBodyHasher.h"
#include "sockets/JInet/Auth/JSspiIdentity.h"
#include "sockets/JInet/Auth/JUserCredentials.h"

namespace sockets::jinet {

using namespace platform::sspi;

namespace {

// Skips the six letters of kScheme plus one separator, so the parameters start right after "Digest
// ".
constexpr int32 kParametersStart = 7;
constexpr uint32 kResponseBufferSize = 2048;
// Size of an MD5 digest; a cached digest of any other size is rejected in onHashDone.
constexpr uint32 kMd5Size = 16;

// The UTF-8 bytes of the text, zero-terminated.
std::string utf8Of(const QvString& text)
{
    // The first call only measures, writing the byte count into `needed`; the second call fills a
    // string of that size.
    uint32 needed = 0;
    text.toUTF8(nullptr, 0, &needed, false);
    std::string bytes(needed, '\0');
    uint32 written = 0;
    if (needed != 0) text.toUTF8(bytes.data(), needed, &written, false);
    // Trims the string to what was actually written.
    bytes.resize(written);
    return bytes;
}

// Two lowercase hex digits per byte, high nibble first: 0xA7 gives "a7", so a 16-byte digest
// becomes 32 characters.
std::string lowerHex(const uint8* bytes, uint32 count)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint32 index = 0; index < count; ++index) {
        text.push_back(kHex[bytes[index] >> 4]);
        text.push_back(kHex[bytes[index] & 0x0F]);
    }
    return text;
}

// The MD5 digest of no bytes at all.
QvResult emptyBodyDigest(QvMemStore& digest)
{
    // Finalizing a fresh hash with no update gives the digest of an empty body, used when the
    // request has none.
    std::shared_ptr<IHash> md5;
    const QvResult made = QvMd5Local::create(md5);
    if (made.failed()) return QvResult::errorReturned(made, QV_LOCATION);
    QvMemWriter output(digest);
    const int32 code = md5->final(output);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

} // namespace

JSspiDigestAuthSession::JSspiDigestAuthSession(std::shared_ptr<ICredentialsSource> source,
                                               std::shared_ptr<IAuthSspiHelper> sspi)
    : JAuthSessionBase(std::move(source)), _handles(std::move(sspi))
{
}

JSspiDigestAuthSession::~JSspiDigestAuthSession()
{
    // Stopping the hasher keeps it from reading the body further or calling back into this
    // session.
    if (_hasher) _hasher->stop();
}

QvResult JSspiDigestAuthSession::parseChallenge(const QvString& challenge)
{
    if (!authSchemeMatches(kScheme, challenge)) {
        return QvResult(QvError::eBadProtocol, u"Digest auth not supported");
    }
    _challenge = challenge;
    _realm = quotedRealmOf(challenge, kParametersStart);
    return QvResult(QvError::eNoError);
}

void JSspiDigestAuthSession::onCredentials(const JUserCredentials& credentials)
{
    JSspiIdentity identity(_realm, credentials.getSecond(), credentials.getThird());
    // The realm taken from the challenge serves as the identity's domain; no principal is given.
    if (_handles.acquire(nullptr, u"WDigest", identity.get()) != kSecEOk) {
        _fail(QvResult(QvNetworkError::eAuthError, u"Failed to acquire SSPI credentials for %s authentication",
                       kScheme));
        return;
    }
    // No token can be made before a challenge arrives, so an empty value goes out and the answer
    // is built later in handleChallenge.
    if (IAuthListener* listener = _getListener()) listener->onAuthorization(QvString());
}

void JSspiDigestAuthSession::onSystemCredentials()
{
    if (IAuthListener* listener = _getListener()) listener->onAuthAborted();
}

void JSspiDigestAuthSession::handleChallenge(const QvString& challenge)
{
    // Without a listener nobody can be told the result, so the challenge is ignored.
    if (_getListener() == nullptr) return;
    if (!sspiChallengeOfScheme(kScheme, challenge)) {
        _getListener()->onAuthAborted();
        return;
    }
    // A context exists only after _respond has run a step, so a challenge arriving after it is a
    // refusal of the credentials.
    if (_handles.hasContext()) {
        _rejectCredentials();
        return;
    }
    // For "Digest realm=\"x\"" (16 characters) this keeps the 9 characters "realm=\"x\""; a text
    // of 7 characters or fewer leaves no parameters.
    _parameters = challenge.getLength() > static_cast<uint32>(kParametersStart)
                      ? challenge.substr(kParametersStart, static_cast<int32>(challenge.getLength()) - kParametersStart)
                      : QvString();

    const jhttp::JHttpRequest* request = _getRequest();
    const std::shared_ptr<jscheduler::IAsyncSourceReader> body = request ? request->getBody() : nullptr;
    QvMemStore digest;
    if (!body) {
        const QvResult made = emptyBodyDigest(digest);
        if (made.failed()) {
            _fail(made);
            return;
        }
        _respond(digest);
        return;
    }
    // A digest cached by an earlier hash of this body is reused, so the body is not read twice.
    if (body->getCachedData(digest).succeeded()) {
        _respond(digest);
        return;
    }
    try {
        _hasher = std::make_shared<JSspiDigestBodyHasher>();
    } catch (const std::bad_alloc&) {
        _fail(QvResult(QvError::eNoMemory, u"Out of memory"));
        return;
    }
    // The local copy keeps the hasher alive even if onHashDone or onHashFailed, called during
    // start, resets _hasher.
    const std::shared_ptr<JSspiDigestBodyHasher> hasher = _hasher;
    // weak_from_this is empty unless this session is owned by a shared_ptr, and then the hasher
    // has nobody to tell.
    const QvResult started = hasher->start(body, weak_from_this());
    // A failed start reports nothing later, so the failure is delivered here through the same
    // path.
    if (started.failed()) onHashFailed(started);
}

void JSspiDigestAuthSession::onHashDone()
{
    _hasher.reset();
    const jhttp::JHttpRequest* request = _getRequest();
    const std::shared_ptr<jscheduler::IAsyncSourceReader> body = request ? request->getBody() : nullptr;
    QvMemStore digest;
    // The hasher leaves its digest as the body reader's cached data; missing data or a size other
    // than 16 bytes counts as not found.
    QvResult taken = body ? body->getCachedData(digest) : QvResult(QvError::eNotFound);
    if (taken.succeeded() && digest.getSize() != kMd5Size) taken = QvResult(QvError::eNotFound);
    if (taken.failed()) {
        QvResult failed = QvResult::propagate(taken, u"No body MD5 hash", QV_LOCATION);
        // The cause is kept, but the code becomes eAuthError, as it does in every hash failure.
        failed.setCode(QvNetworkError::eAuthError);
        _fail(failed);
        return;
    }
    _respond(digest);
}

void JSspiDigestAuthSession::onHashFailed(const QvResult& result)
{
    _hasher.reset();
    QvResult failed = QvResult::propagate(result, u"Failed to compute body MD5 hash", QV_LOCATION);
    failed.setCode(QvNetworkError::eAuthError);
    _fail(failed);
}

void JSspiDigestAuthSession::_respond(const QvMemBlock& bodyDigest)
{
    const jhttp::JHttpRequest* request = _getRequest();
    if (request == nullptr) {
        _fail(QvResult(QvError::eNotInitialized, u"No request"));
        return;
    }
    std::string parameters = utf8Of(_parameters);
    // Methods are ASCII tokens: the same bytes in any ANSI code page.
    std::string method = utf8Of(request->method());
    std::string digestHex = lowerHex(bodyDigest.getData(), bodyDigest.getSize());
    // The challenge parameters go in as the token; the method and the hex body digest follow as
    // package parameters, in that order.
    SecBuffer inputs[3] = {
        {static_cast<uint32>(parameters.size()), kSecbufferToken, parameters.data()},
        {static_cast<uint32>(method.size()), kSecbufferPkgParams, method.data()},
        {static_cast<uint32>(digestHex.size()), kSecbufferPkgParams, digestHex.data()},
    };
    SecBufferDesc input{kSecbufferVersion, 3, inputs};
    std::vector<char> response(kResponseBufferSize, '\0');
    SecBuffer outputBuffer{kResponseBufferSize, kSecbufferToken, response.data()};
    SecBufferDesc output{kSecbufferVersion, 1, &outputBuffer};
    // Always a fresh step with no earlier context, naming the request target as the target name.
    const SecurityStatus status = _handles.step(false, request->target().getText(), kIscReqProxyBindings,
                                                kSecurityNetworkDrep, &input, &output);
    // Both a finished and a continuing context yield a usable response; any other status ends the
    // attempt.
    if (status != kSecEOk && status != kSecIContinueNeeded) {
        _fail(QvResult(QvNetworkError::eAuthError,
                       u"Unexpected error updating the security context for %s authentication, errno=%ld", kScheme,
                       static_cast<long>(status)));
        return;
    }
    // The package's text is zero-terminated within the buffer.
    response.back() = '\0';
    QvString value(u"Digest ");
    QvString text;
    text.assignUTF8(response.data());
    value += text;
    if (IAuthListener* listener = _getListener()) listener->onAuthorization(value);
}

// The hasher is stopped before the base cancel so no hash result arrives afterwards.
void JSspiDigestAuthSession::cancel()
{
    if (_hasher) {
        _hasher->stop();
        _hasher.reset();
    }
    JAuthSessionBase::cancel();
}

void JSspiDigestAuthSession::_fail(const QvResult& result)
{
    if (IAuthListener* listener = _getListener()) listener->onAuthFailed(result);
}

} // namespace sockets::jinet
