/*
 * Runs the SSPI token exchange for a proxy challenge. Entered or system credentials acquire a
 * handle and produce the first token. Each later challenge's Base64 token is decoded and fed back
 * to the package. Every token produced goes to the listener as "<scheme> <Base64>". Errors reach
 * the listener as eAuthError results, a denied logon or a missing token rejects the credentials,
 * and a challenge of another scheme aborts.
 */
#include "sockets/JInet/Auth/JSspiAuthSessionBase.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "sockets/JInet/Auth/IAuthListener.h"
#include "sockets/JInet/Auth/JSspiIdentity.h"
#include "sockets/JInet/Auth/JUserCredentials.h"

namespace sockets::jinet {

using namespace platform::sspi;

namespace {

// Empty text becomes a null pointer, so a session without a service name passes none to the
// package.
const QvChar* orNull(const QvString& text)
{
    return text.getLength() == 0 ? nullptr : text.getText();
}

bool isBase64Letter(QvChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'/';
}

bool isBlank(QvChar c)
{
    return c == u' ' || c == u'\t';
}

// A challenge token is Base64 letters and at most two "=" of padding, blanks around
// it allowed, nothing else: the lenient decoder would read "==" or "!" as an empty
// token.
bool isStrictBase64Token(const QvChar* text, int32 count)
{
    int32 at = 0;
    while (at < count && isBlank(text[at])) ++at;
    const int32 letters = at;
    while (at < count && isBase64Letter(text[at])) ++at;
    // Example: " abcd= " skips one blank, reads four letters, one "=", then one blank, and ends at
    // the count, so it is accepted; "==" has no letters and is refused here.
    if (at == letters) return false;
    const int32 padding = at;
    while (at < count && text[at] == u'=') ++at;
    // Three or more "=" refuse the token.
    if (at - padding > 2) return false;
    while (at < count && isBlank(text[at])) ++at;
    return at == count;
}

} // namespace

// Nothing is parsed here; handleChallenge reads the token itself.
QvResult JSspiAuthSessionBase::parseChallenge(const QvString&)
{
    return QvResult(QvError::eNoError);
}

void JSspiAuthSessionBase::onCredentials(const JUserCredentials& credentials)
{
    // The identity wraps domain, user and password for the package and lives only until the first
    // leg returns.
    JSspiIdentity identity(credentials.getFirst(), credentials.getSecond(), credentials.getThird());
    _firstLeg(identity.get());
}

void JSspiAuthSessionBase::onSystemCredentials()
{
    // A null identity asks the package to use the logged-on user's own credentials.
    _firstLeg(nullptr);
}

void JSspiAuthSessionBase::_firstLeg(SecWinntAuthIdentityW* identity)
{
    const QvString scheme = getScheme();
    const QvString service = _getServiceName();
    if (_handles.acquire(orNull(service), scheme.getText(), identity) != kSecEOk) {
        _fail(QvResult(QvNetworkError::eAuthError, u"Failed to acquire SSPI credentials for %s authentication",
                       scheme.getText()));
        return;
    }
    std::vector<uint8> input;
    std::vector<uint8> token;
    const SecurityStatus status = _step(false, input, token);
    // The first leg must ask to continue; a package that finishes or errs at once fails the
    // attempt.
    if (status != kSecIContinueNeeded) {
        _fail(QvResult(QvNetworkError::eAuthError,
                       u"Unexpected error initializing the security context for %s authentication, errno=%ld",
                       scheme.getText(), static_cast<long>(status)));
        return;
    }
    _sendToken(token);
}

void JSspiAuthSessionBase::handleChallenge(const QvString& challenge)
{
    // Without a listener nobody hears the outcome, so the challenge is ignored.
    if (_getListener() == nullptr) return;
    const QvString scheme = getScheme();
    if (!sspiChallengeOfScheme(scheme, challenge)) {
        _getListener()->onAuthAborted();
        return;
    }
    // The token starts after the scheme and one separator. Example: for "NTLM abc=" the scheme
    // length is 4, so the token starts at index 5; a challenge of five characters or fewer has no
    // token and rejects the credentials.
    const int32 tokenStart = static_cast<int32>(scheme.getLength()) + 1;
    if (challenge.getLength() <= static_cast<uint32>(tokenStart)) {
        _rejectCredentials();
        return;
    }
    const QvChar* tokenText = challenge.getText() + tokenStart;
    const int32 tokenLength = static_cast<int32>(challenge.getLength()) - tokenStart;
    QvMemBlock decoded;
    // Starts as an internal error, so a token refused before reaching the package reports that
    // status.
    SecurityStatus status = kSecEInternalError;
    if (isStrictBase64Token(tokenText, tokenLength)) {
        const QvResult read = QvBase64::decode(decoded, tokenText, tokenLength);
        if (read.failed()) {
            QvResult failed = QvResult::propagate(read, u"Failed to base64-decode the authentication challenge",
                                                  QV_LOCATION);
            failed.setCode(QvNetworkError::eAuthError);
            _fail(failed);
            return;
        }
    }
    // A token that is not Base64, or decodes to nothing, fails the step without
    // reaching the package.
    if (decoded.getSize() > 0) {
        std::vector<uint8> input(decoded.getData(), decoded.getData() + decoded.getSize());
        std::vector<uint8> token;
        status = _step(true, input, token);
        if (status == kSecEOk || status == kSecIContinueNeeded) {
            _sendToken(token);
            return;
        }
    }
    // A denied logon rejects the credentials rather than failing the attempt.
    if (status == kSecELogonDenied) {
        _rejectCredentials();
        return;
    }
    _fail(QvResult(QvNetworkError::eAuthError,
                   u"Unexpected error updating the security context for %s authentication, errno=%ld",
                   scheme.getText(), static_cast<long>(status)));
}

SecurityStatus JSspiAuthSessionBase::_step(bool continueContext, std::vector<uint8>& input, std::vector<uint8>& token)
{
    const QvString service = _getServiceName();
    // The input buffer points into the caller's vector; an empty input passes no description, as
    // on the first leg.
    SecBuffer inputBuffer{static_cast<uint32>(input.size()), kSecbufferToken, input.data()};
    SecBufferDesc inputDescription{kSecbufferVersion, 1, &inputBuffer};
    // The output starts at kTokenBufferSize bytes, and the package reports the size it needs or
    // wrote in cbBuffer.
    token.assign(kTokenBufferSize, 0);
    SecBuffer outputBuffer{kTokenBufferSize, kSecbufferToken, token.data()};
    SecBufferDesc outputDescription{kSecbufferVersion, 1, &outputBuffer};
    SecurityStatus status = _handles.step(continueContext, orNull(service), getContextRequirements(),
                                          getDataRepresentation(), input.empty() ? nullptr : &inputDescription,
                                          &outputDescription);
    // Only sessions that grow tokens retry, and only when the package asks for more than the
    // buffer had; the retry passes no input.
    if (status == kSecEBufferTooSmall && _growsTokens() && outputBuffer.cbBuffer > kTokenBufferSize) {
        // The package keeps the token in the context until it is fetched with room enough.
        token.assign(outputBuffer.cbBuffer, 0);
        outputBuffer = {static_cast<uint32>(token.size()), kSecbufferToken, token.data()};
        status = _handles.step(true, orNull(service), getContextRequirements(), getDataRepresentation(), nullptr,
                               &outputDescription);
    }
    // Trims to the written length, never past the vector's size.
    token.resize(std::min<std::size_t>(outputBuffer.cbBuffer, token.size()));
    return status;
}

void JSspiAuthSessionBase::_sendToken(const std::vector<uint8>& token)
{
    IAuthListener* listener = _getListener();
    if (listener == nullptr) return;
    QvString encoded;
    const QvResult made = QvBase64::encode(encoded, token.data(), static_cast<uint32>(token.size()), 0);
    // An encoding failure reaches the listener as eAuthError, keeping the cause.
    if (made.failed()) {
        QvResult failed = QvResult::propagate(made, u"Failed to base64-encode authentication response", QV_LOCATION);
        failed.setCode(QvNetworkError::eAuthError);
        listener->onAuthFailed(failed);
        return;
    }
    // The header value is the scheme, one space and the Base64 token.
    QvString value = getScheme();
    value += u" ";
    value += encoded;
    listener->onAuthorization(value);
}

void JSspiAuthSessionBase::_fail(const QvResult& result)
{
    if (IAuthListener* listener = _getListener()) listener->onAuthFailed(result);
}

} // namespace sockets::jinet
