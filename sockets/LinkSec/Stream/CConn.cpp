/*
 * Places a stream-version exchange on top of a bare TLS connection, then passes data through it.
 * The handshake first runs TLS; in eVersionExchange the client's version word and the server's
 * two-byte answer follow, and the caller repeats on eIncomplete until eReady. Plaintext decrypted
 * during the exchange collects in _received, with _readPosition marking how much has been used,
 * and process returns any leftover before decrypting new bytes. All public methods take _lock, and
 * protect, process, close and the queries require eReady.
 */
#include "sockets/LinkSec/Stream/CConn.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/LinkSec/LinkSecResults.h"
#include "sockets/LinkSec/Stream/StreamLayerSteps.h"

namespace linksec::stream {

CConn::~CConn()
{
    QvCriticalSectionLock lock(_lock);
    _bare.reset();
    _state = eReleased;
}

int32 CConn::getState()
{
    QvCriticalSectionLock lock(_lock);
    return _state;
}

int32 CConn::getRole()
{
    QvCriticalSectionLock lock(_lock);
    return _role;
}

QvResult CConn::init(std::shared_ptr<IConnection> bareConnection)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eNotInit || !bareConnection)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    const int32 role = bareConnection->getRole();
    if (role != eRoleServer && role != eRoleClient)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    _bare = std::move(bareConnection);
    _role = role;
    _state = eTlsHandshake;
    return QvResult(QvError::eNoError);
}

uint32 CConn::_unread() const
{
    return _received.getSize() - _readPosition;
}

// For example, with 4 bytes stored, consuming 2 sets the position to 2. Consuming the other 2
// empties the store and resets the position to 0.
void CConn::_consume(uint32 count)
{
    _readPosition += count;
    if (_readPosition == _received.getSize()) {
        // Start over so that the store does not grow for ever.
        _received.resize(0);
        _readPosition = 0;
    }
}

QvResult CConn::_receive(QvMemReader& received)
{
    return receiveInto(*_bare, received, _received, QV_LOCATION);
}

// Wraps a fixed run of bytes in a reader so the bare connection's protect can append its record to
// toSend.
QvResult CConn::_protectBytes(const uint8* bytes, uint32 count, QvMemWriter& toSend)
{
    QvMemBlock block(bytes, count);
    QvMemReader reader(block);
    const int32 code = _bare->protect(reader, toSend);
    if (qvFailed(code))
        return failureAt(code, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

// The step itself never sets eFailed; isHandshakeFailure, applied to its result, decides whether
// the connection ends there.
QvResult CConn::handshake(QvMemReader& received, QvMemWriter& toSend)
{
    QvCriticalSectionLock lock(_lock);
    const QvResult result = _handshakeLocked(received, toSend);
    if (isHandshakeFailure(result))
        _state = eFailed;
    return result;
}

QvResult CConn::_handshakeLocked(QvMemReader& received, QvMemWriter& toSend)
{
    if (_state != eTlsHandshake && _state != eVersionExchange)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);

    if (_state == eTlsHandshake) {
        const QvResult tls = _bare->handshake(received, toSend);
        if (tls.failed())
            return withLocation(tls, QV_LOCATION);
        if (_role == eRoleClient) {
            // Leaves together with the last handshake bytes.
            const uint8 versionWord[2] = {static_cast<uint8>(kStreamVersion >> 8), static_cast<uint8>(kStreamVersion)};
            const QvResult sent = _protectBytes(versionWord, sizeof versionWord, toSend);
            if (sent.failed())
                return withLocation(sent, QV_LOCATION);
        }
        // Later calls skip the TLS handshake and only continue the exchange.
        _state = eVersionExchange;
    }
    // The same received reader feeds the exchange, so bytes that arrived with the last handshake
    // message are used at once.
    return _role == eRoleServer ? _exchangeAsServer(received, toSend) : _exchangeAsClient(received);
}

QvResult CConn::_exchangeAsServer(QvMemReader& received, QvMemWriter& toSend)
{
    const QvResult got = _receive(received);
    if (got.failed())
        return withLocation(got, QV_LOCATION);
    // With fewer than two decrypted bytes, the call answers eIncomplete and keeps them in
    // _received for the next call.
    if (_unread() < 2)
        return QvResult(QvError::eIncomplete);

    const uint8* word = _received.getData() + _readPosition;
    // For example, bytes 0x00 0x01 give version 1 and are consumed. Bytes 0x12 0x34 give 0x1234,
    // which is above 2, so they stay unread and process later returns them as application data.
    const uint16 version = static_cast<uint16>(word[0] << 8 | word[1]);
    if (version > kStreamVersion) {
        // Not a version word: the peer's application data has begun.
        _noVersionWord = true;
        _state = eReady;
        return QvResult(QvError::eNoError);
    }
    _consume(2);
    _streamVersion = version;
    // Version 0 is answered with "BA", which is queued in toSend before the call fails with
    // eBadProtocol. Versions 1 and 2 get "OK".
    const bool accepted = version != 0;
    const uint8* answer = reinterpret_cast<const uint8*>(accepted ? "OK" : "BA");
    const QvResult sent = _protectBytes(answer, 2, toSend);
    if (sent.failed())
        return withLocation(sent, QV_LOCATION);
    if (!accepted)
        return failureAt(QvError::eBadProtocol, QV_LOCATION);
    _state = eReady;
    return QvResult(QvError::eNoError);
}

QvResult CConn::_exchangeAsClient(QvMemReader& received)
{
    const QvResult got = _receive(received);
    if (got.failed())
        return withLocation(got, QV_LOCATION);
    if (_unread() < 2)
        return QvResult(QvError::eIncomplete);

    const uint8* answer = _received.getData() + _readPosition;
    // The two bytes are widened into a terminated QvChar string so the error message can print
    // them.
    const QvChar answerText[3] = {answer[0], answer[1], 0};
    // The answer is consumed whatever it is, so a rejected or unexpected answer is not read again.
    _consume(2);
    if (answerText[0] == u'O' && answerText[1] == u'K') {
        _state = eReady;
        return QvResult(QvError::eNoError);
    }
    if (answerText[0] == u'B' && answerText[1] == u'A')
        return failureAt(QvError::eBadProtocol, QV_LOCATION);
    const QvString location = QvDebug::locationText(QV_LOCATION);
    return QvResult(QvError::eUnexpected, u"%s %s: Unexpected server response <%s>.", u"## SLS ", location.getText(),
                    answerText);
}

int32 CConn::protect(QvMemReader& plaintext, QvMemWriter& ciphertext)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eReady)
        return QvError::ePreconditionFailed;
    return _bare->protect(plaintext, ciphertext);
}

int32 CConn::process(QvMemReader& ciphertext, QvMemWriter& plaintext)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eReady)
        return QvError::ePreconditionFailed;
    // If copying the leftover bytes fails, its code is returned and the bytes stay for the next
    // call; no new ciphertext is read.
    const uint32 unread = _unread();
    if (unread > 0) {
        const int32 copied = plaintext.writeBytes(_received.getData() + _readPosition, unread);
        if (qvFailed(copied))
            return copied;
        _consume(unread);
    }
    return _bare->process(ciphertext, plaintext);
}

QvResult CConn::close(QvMemWriter& toSend)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eReady)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    const QvResult closed = _bare->close(toSend);
    // Only a successful close reaches eClosed, and a failed one ends in eFailed. Either way, close
    // cannot be called again.
    _state = closed.succeeded() ? eClosed : eFailed;
    return closed;
}

QvResult CConn::isNameVerified(bool& verified)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eReady)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    return _bare->isNameVerified(verified);
}

QvResult CConn::isSessionReused()
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eReady)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    return _bare->isSessionReused();
}

QvResult CConn::getProtocolVersion(int32& version)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eReady)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    // A server that took the first bytes as application data reports 3. Otherwise the stored
    // version is reported; a client keeps 2, because only the server stores the received word.
    version = _noVersionWord ? 3 : _streamVersion;
    return QvResult(QvError::eNoError);
}

} // namespace linksec::stream
