/*
 * Runs the Basic exchange. parseChallenge keeps the quoted realm as the credentials key,
 * onCredentials builds "Basic " plus the Base64 of user:password, and any later challenge rejects
 * the credentials. The plaintext pair is held in secure-flagged strings and in a buffer zeroed on
 * destruction.
 */
#include "sockets/JInet/Auth/JBasicAuthSession.h"

#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvSecureZero.h"
#include "sockets/JInet/Auth/IAuthListener.h"
#include "sockets/JInet/Auth/JAuthSchemeMatch.h"
#include "sockets/JInet/Auth/JChallengeRealm.h"
#include "sockets/JInet/Auth/JUserCredentials.h"

namespace sockets::jinet {

namespace {

// This is just past "Basic " (five letters and a space), where the parameters begin.
constexpr int32 kRealmSearchStart = 6;

// The UTF-8 bytes of the text, wiped from memory when the holder goes.
class SecureUtf8Bytes
{
public:
    explicit SecureUtf8Bytes(const QvString& text)
    {
        // The length is measured first, then the text is converted. The buffer is trimmed to the
        // bytes actually written, so size() counts only real text.
        const uint32 needed = text.utf8Length(false);
        _bytes.resize(needed);
        uint32 written = 0;
        if (needed != 0) text.toUTF8(_bytes.data(), needed, &written, false);
        _bytes.resize(written);
    }
    ~SecureUtf8Bytes() { secureZero(_bytes.data(), _bytes.size()); }
    SecureUtf8Bytes(const SecureUtf8Bytes&) = delete;
    SecureUtf8Bytes& operator=(const SecureUtf8Bytes&) = delete;

    const uint8* data() const { return reinterpret_cast<const uint8*>(_bytes.data()); }
    uint32 size() const { return static_cast<uint32>(_bytes.size()); }

private:
    std::vector<char> _bytes;
};

} // namespace

QvResult JBasicAuthSession::parseChallenge(const QvString& challenge)
{
    if (!authSchemeMatches(kScheme, challenge)) {
        return QvResult(QvError::eBadProtocol, u"Basic auth not supported");
    }
    _realm = quotedRealmOf(challenge, kRealmSearchStart);
    if (_realm.getLength() == 0) _realm = kUnspecifiedRealm;
    return QvResult(QvError::eNoError);
}

void JBasicAuthSession::handleChallenge(const QvString&)
{
    // Basic has a single round: a second challenge means the proxy refused the credentials, so
    // both keys are invalidated.
    _rejectCredentials();
}

void JBasicAuthSession::onCredentials(const JUserCredentials& credentials)
{
    QvString userPassword;
    userPassword.setSecure(true);
    // For example, user "usr" and password "pw" give "usr:pw", which goes out as "Basic dXNyOnB3".
    userPassword += credentials.getSecond();
    userPassword += u":";
    userPassword += credentials.getThird();
    const SecureUtf8Bytes bytes(userPassword);

    QvString value;
    value.setSecure(true);
    QvString encoded;
    encoded.setSecure(true);
    const QvResult made = QvBase64::encode(encoded, bytes.data(), bytes.size(), 0);
    IAuthListener* listener = _getListener();
    // A cancelled session, whose listener is null, gets no answer at all: neither a header nor a
    // failure.
    if (listener == nullptr) return;
    if (made.failed()) {
        listener->onAuthFailed(QvResult::errorReturned(made, QV_LOCATION));
        return;
    }
    value += u"Basic ";
    value += encoded;
    listener->onAuthorization(value);
}

void JBasicAuthSession::onSystemCredentials()
{
    if (IAuthListener* listener = _getListener()) listener->onAuthAborted();
}

} // namespace sockets::jinet
