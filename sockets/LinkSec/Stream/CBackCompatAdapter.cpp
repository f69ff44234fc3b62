/*
 * Runs a stream connection's handshake and then, for a peer of stream version 1, parses the
 * session header and RoleToken from the decrypted bytes that follow it. The caller creates the
 * adapter, calls init with the connection, then calls handshake repeatedly with received bytes
 * while it answers eIncomplete. The state moves from eConnHandshake through eReadingHeader and
 * eReadingRoleToken to eReady. Decrypted bytes collect in _header, and _readPosition marks how far
 * they have been parsed. Every public method takes _lock, and the header getters answer only after
 * a version-1 handshake has reached eReady.
 */
#include "sockets/LinkSec/Stream/CBackCompatAdapter.h"

#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/LinkSec/LinkSecResults.h"
#include "sockets/LinkSec/Stream/StreamLayerSteps.h"

namespace linksec::stream {

CBackCompatAdapter::~CBackCompatAdapter()
{
    release();
}

void CBackCompatAdapter::release()
{
    QvCriticalSectionLock lock(_lock);
    _connection.reset();
    _state = eReleased;
}

int32 CBackCompatAdapter::getState()
{
    QvCriticalSectionLock lock(_lock);
    return _state;
}

// Only a fresh adapter accepts a connection, and only one whose role is not 0. A role of 0 moves
// the adapter to eReleased, so every later init fails as well.
QvResult CBackCompatAdapter::init(std::shared_ptr<IConnection> connection)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eNotInit || !connection)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    const int32 role = connection->getRole();
    if (role == 0) {
        _connection.reset();
        _state = eReleased;
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    }
    _connection = std::move(connection);
    _role = role;
    _state = eConnHandshake;
    return QvResult(QvError::eNoError);
}

QvResult CBackCompatAdapter::_receive(QvMemReader& received)
{
    return receiveInto(*_connection, received, _header, QV_LOCATION);
}

// The locked step never sets eFailed itself; isHandshakeFailure, applied to its result, decides
// whether the adapter ends there.
QvResult CBackCompatAdapter::handshake(QvMemReader& received, QvMemWriter& toSend)
{
    QvCriticalSectionLock lock(_lock);
    const QvResult result = _handshakeLocked(received, toSend);
    if (isHandshakeFailure(result))
        _state = eFailed;
    return result;
}

QvResult CBackCompatAdapter::_handshakeLocked(QvMemReader& received, QvMemWriter& toSend)
{
    // Every other state refuses, so a completed, failed or released adapter cannot run the
    // handshake again.
    if (_state != eConnHandshake && _state != eReadingHeader && _state != eReadingRoleToken)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);

    if (_state == eConnHandshake) {
        QvResult step = _connection->handshake(received, toSend);
        if (step.failed())
            return withLocation(step, QV_LOCATION);
        step = _connection->getProtocolVersion(_streamVersion);
        if (step.failed())
            return withLocation(step, QV_LOCATION);
        // Only stream version 1 carries the session header; any other version goes straight to
        // eReady after the first receive.
        _deprecated = _streamVersion == 1;
        // Bytes decrypted together with the last handshake message land in _header. They are
        // either the header or, for other versions, application data for readPending.
        step = _receive(received);
        if (step.failed())
            return withLocation(step, QV_LOCATION);
        if (!_deprecated) {
            _state = eReady;
            return QvResult(QvError::eNoError);
        }
        _state = eReadingHeader;
    } else {
        const QvResult step = _receive(received);
        if (step.failed())
            return withLocation(step, QV_LOCATION);
    }

    if (_state == eReadingHeader) {
        // Parsing waits for all 12 bytes. With 7 unread, the call answers eIncomplete and leaves
        // _readPosition unchanged, so the next call appends more bytes and tries again.
        if (_header.getSize() - _readPosition < kHeaderSize)
            return QvResult(QvError::eIncomplete);
        QvMemReader header(_header, _readPosition);
        const QvResult parsed = _parseHeader(header);
        if (parsed.failed())
            return withLocation(parsed, QV_LOCATION);
        // The header counts as consumed only after it has parsed successfully.
        _readPosition += kHeaderSize;
        _state = eReadingRoleToken;
    }

    // eReadingRoleToken
    if (_header.getSize() - _readPosition < _roleTokenLength)
        return QvResult(QvError::eIncomplete);
    // For example, with token length 5 and 12 bytes already parsed out of 20 in _header, 8 bytes
    // are unread. The token is bytes 12 to 16, and _readPosition becomes 17. The last 3 bytes are
    // left for readPending.
    const int32 resized = _roleToken.resize(_roleTokenLength);
    if (qvFailed(resized))
        return failureAt(resized, QV_LOCATION);
    if (_roleTokenLength != 0)
        std::memcpy(_roleToken.getData(), _header.getData() + _readPosition, _roleTokenLength);
    _readPosition += _roleTokenLength;
    _state = eReady;
    return QvResult(QvError::eNoError);
}

// Reads the fields in order: 2-byte CommProtoVersion, 8-byte identifier, role letter, then the
// token length. An unknown role letter leaves roleId 0, and its eBadParameter result is returned
// only if the version and length checks pass, because those checks return early.
QvResult CBackCompatAdapter::_parseHeader(QvMemReader& header)
{
    uint16 commProtoVersion = 0;
    uint64 identifier = 0;
    uint8 roleLetter = 0;
    int32 code = header.readUInt16(&commProtoVersion);
    if (qvSucceeded(code))
        code = header.readUInt64(&identifier);
    if (qvSucceeded(code))
        code = header.readByte(&roleLetter);
    if (qvFailed(code))
        return failureAt(code, QV_LOCATION);
    _commProtoVersion = commProtoVersion;
    _identifier = identifier;

    QvResult result(QvError::eNoError);
    switch (roleLetter) {
    case 'P': _roleId = 1; break;
    case 'A': _roleId = 2; break;
    case 'S': _roleId = 3; break;
    case 'I': _roleId = 4; break;
    default: {
        _roleId = 0;
        const QvString location = QvDebug::locationText(QV_LOCATION);
        result = QvResult(QvError::eBadParameter, u"%s Invalid roleId encoding: %c", location.getText(),
                          static_cast<int>(roleLetter));
        break;
    }
    }

    // For example, a version of 18 is refused with eBadProtocol, while 0 through 17 pass.
    if (commProtoVersion > kMaxCommProtoVersion) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        return QvResult(QvError::eBadProtocol, u"%s CommProtoVersion mismatch. Got %d, allowed range is [%d,%d]",
                        location.getText(), static_cast<int>(commProtoVersion), 0,
                        static_cast<int>(kMaxCommProtoVersion));
    }

    uint8 tokenLength = 0;
    code = header.readByte(&tokenLength);
    if (qvFailed(code))
        return failureAt(code, QV_LOCATION);
    // The length fits in one byte, so up to 255 could arrive; any value over 64 is refused before
    // _roleTokenLength is set.
    if (tokenLength > kMaxRoleTokenLength) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        return QvResult(QvError::eBadParameter, u"%s RoleToken too long %u bytes", location.getText(),
                        static_cast<unsigned>(tokenLength));
    }
    _roleTokenLength = tokenLength;
    return result;
}

// Hands out everything in _header past the header and token, then moves _readPosition to the end.
// Since _header gets nothing new after eReady, a second call writes nothing.
QvResult CBackCompatAdapter::readPending(QvMemWriter& plaintext)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eReady)
        return QvResult(QvError::ePreconditionFailed);
    const uint32 unread = _header.getSize() - _readPosition;
    if (unread > 0) {
        const int32 written = plaintext.writeBytes(_header.getData() + _readPosition, unread);
        if (qvFailed(written))
            return failureAt(written, QV_LOCATION);
        _readPosition += unread;
    }
    return QvResult(QvError::eNoError);
}

QvResult CBackCompatAdapter::isDeprecatedHandshake(bool& deprecated)
{
    QvCriticalSectionLock lock(_lock);
    if (_state != eReady)
        return QvResult(QvError::ePreconditionFailed);
    deprecated = _deprecated;
    return QvResult(QvError::eNoError);
}

// Header values exist only for a version-1 handshake that reached eReady. Otherwise the answer is
// ePreconditionFailed with a location.
QvResult CBackCompatAdapter::_requireDeprecatedValues()
{
    if (_state != eReady || !_deprecated)
        return failureAt(QvError::ePreconditionFailed, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

template <typename Value, typename Field>
QvResult CBackCompatAdapter::_copyDeprecatedValue(Value& out, const Field& field)
{
    QvCriticalSectionLock lock(_lock);
    QvResult result = _requireDeprecatedValues();
    if (result.succeeded())
        out = field;
    return result;
}

QvResult CBackCompatAdapter::getCommProtoVersion(int32& version)
{
    return _copyDeprecatedValue(version, _commProtoVersion);
}

QvResult CBackCompatAdapter::getRoleId(int32& roleId)
{
    return _copyDeprecatedValue(roleId, _roleId);
}

QvResult CBackCompatAdapter::getIdentifier(uint64& identifier)
{
    return _copyDeprecatedValue(identifier, _identifier);
}

// The caller's store is resized to the token's length, so an empty token leaves it empty.
QvResult CBackCompatAdapter::getRoleToken(QvMemStore& token)
{
    QvCriticalSectionLock lock(_lock);
    QvResult result = _requireDeprecatedValues();
    if (result.failed())
        return result;
    const int32 resized = token.resize(_roleToken.getSize());
    if (qvFailed(resized))
        return failureAt(resized, QV_LOCATION);
    if (_roleToken.getSize() != 0)
        std::memcpy(token.getData(), _roleToken.getData(), _roleToken.getSize());
    return result;
}

} // namespace linksec::stream
