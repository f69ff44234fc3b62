/*
 * Wraps one stream-layer TLS connection as a crypto handle that does the handshake, protects and
 * processes records, and closes. A client step calls the connection's handshake directly and then
 * drains application data already buffered with the server's last bytes. A server step goes
 * through the adapter, which init must first set up with the same connection. After a deprecated
 * handshake, the server also copies the peer's session-layer fields into _sessionInfo. encrypt and
 * decrypt report a partial record (eIncomplete) as eNoError. cleanup releases the adapter only
 * while a connection is held, so close followed by the destructor releases it once.
 */
#include "comm/io/crypto/CryptoHandle.h"

#include "comm/logging/Log.h"
#include "comm/logging/SimpleTag.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::crypto {

namespace {

// Function-local static built on first use and shared by every log call in this file.
const logging::SimpleTag& handleTag()
{
    static const logging::SimpleTag tag(u"CryptoHandle::");
    return tag;
}

// The stream layer reports eIncomplete when a record is still partial.
bool succeededOrIncomplete(int32 code)
{
    // qvFailed counts eIncomplete as a failure, so this exception is what lets callers treat a
    // partial record like success and supply more bytes on a later call.
    return !qvFailed(code) || code == QvError::eIncomplete;
}

} // namespace

CryptoHandle::CryptoHandle(CryptoMode mode, std::shared_ptr<linksec::IConnection> connection)
    : _mode(mode), _connection(std::move(connection))
{
}

CryptoHandle::~CryptoHandle()
{
    cleanup();
}

bool CryptoHandle::isNameVerified() const
{
    bool verified = false;
    // `verified` is only read when the query succeeds; a failed query, or no connection, reads as
    // not verified.
    return _connection && _connection->isNameVerified(verified).succeeded() && verified;
}

bool CryptoHandle::isResumed() const
{
    // Only the exact eYes status counts, so any failure of the query reads as not resumed.
    return _connection && _connection->isSessionReused().getCode() == QvStatus::eYes;
}

int32 CryptoHandle::init()
{
    if (!_connection) return QvError::ePreconditionFailed;
    // Only the role is free; every variant other than 0 is refused before the adapter is touched.
    if (_mode.variant != 0) return QvError::eBadProtocol;
    const QvResult initialized = _adapter.init(_connection);
    if (initialized.failed()) {
        logging::logResult(initialized, 3, handleTag(), u"init: failed to initialize the linksec adapter");
        return initialized.getCode();
    }
    return QvError::eNoError;
}

int32 CryptoHandle::handshake(QvMemReader& input, QvMemWriter& output, QvMemWriter& extra)
{
    if (!_connection) return QvError::ePreconditionFailed;
    int32 code = QvError::eNoError;
    // On the server path an incomplete step returns early, so readPending is not called and
    // _handshakeDone stays false.
    if (_mode.isServer()) {
        code = _acceptHandshake(input, output);
        if (qvFailed(code)) return code;
        // Bytes the adapter has already read past the handshake belong to this step and go to
        // `extra`.
        const QvResult pending = _adapter.readPending(extra);
        if (pending.failed()) {
            logging::logResult(pending, 3, handleTag(), u"handshake: error while attempting to get extra data");
            return pending.getCode();
        }
    } else {
        const QvResult stepped = _connection->handshake(input, output);
        code = stepped.getCode();
        // eIncomplete is returned unlogged, and it also skips the early-data drain below.
        if (stepped.failed() && code != QvError::eIncomplete) {
            logging::logResult(stepped, 3, handleTag(), u"handshake: failed to complete client handshake");
        }
        if (!qvFailed(code)) code = _takeEarlyData(extra);
    }
    // The flag is set by the first step that does not fail and is never cleared.
    if (!qvFailed(code)) _handshakeDone = true;
    return code;
}

int32 CryptoHandle::_takeEarlyData(QvMemWriter& extra)
{
    // Application data that arrived with the server's last handshake bytes
    // waits in the stream connection; it belongs to this step.
    QvMemReader nothing;
    // An empty reader makes process only hand over what the connection already holds.
    const int32 code = _connection->process(nothing, extra);
    if (succeededOrIncomplete(code)) return QvError::eNoError;
    logging::logResult(code, 3, handleTag(), u"handshake: error while attempting to get extra data");
    return code;
}

int32 CryptoHandle::_acceptHandshake(QvMemReader& input, QvMemWriter& output)
{
    const QvResult accepted = _adapter.handshake(input, output);
    if (accepted.failed()) {
        if (accepted.getCode() != QvError::eIncomplete) {
            logging::logResult(accepted, 3, handleTag(), u"_acceptHandshake: failed to complete handshake");
        }
        return accepted.getCode();
    }
    bool deprecated = false;
    const QvResult asked = _adapter.isDeprecatedHandshake(deprecated);
    if (asked.failed()) {
        logging::logResult(asked, 3, handleTag(), u"_acceptHandshake: failed to find if handshake is deprecated");
        return asked.getCode();
    }
    // A current peer leaves _sessionInfo at its default, which is empty.
    if (!deprecated) return QvError::eNoError;
    const int32 read = _readSessionInfo();
    if (qvFailed(read)) {
        logging::logResult(read, 3, handleTag(), u"_acceptHandshake: failed to get deprecated session-layer information");
    }
    return read;
}

int32 CryptoHandle::_readSessionInfo()
{
    int32 version = 0;
    int32 roleId = 0;
    SessionLayerInfo info;
    // The chain stops at the first failing getter, and _sessionInfo changes only if all four
    // succeed.
    QvResult read = _adapter.getCommProtoVersion(version);
    if (read.succeeded()) read = _adapter.getIdentifier(info.identifier);
    if (read.succeeded()) read = _adapter.getRoleId(roleId);
    if (read.succeeded()) read = _adapter.getRoleToken(info.roleToken);
    if (read.failed()) return read.getCode();
    // The casts keep the low bits, so a version of 0x10002 is stored as 2.
    info.commProtoVersion = static_cast<uint16>(version);
    info.roleId = static_cast<uint32>(roleId);
    _sessionInfo = std::move(info);
    return QvError::eNoError;
}

int32 CryptoHandle::encrypt(QvMemReader& plaintext, QvMemWriter& output)
{
    if (!_connection) return QvError::ePreconditionFailed;
    // Empty input returns before the connection is touched, so no empty record is produced.
    if (plaintext.getAvailable() == 0) return QvError::eNoError;
    const int32 code = _connection->protect(plaintext, output);
    if (succeededOrIncomplete(code)) return QvError::eNoError;
    logging::logResult(code, 3, handleTag(), u"encrypt: failed to protect the payload");
    return code;
}

int32 CryptoHandle::decrypt(QvMemReader& ciphertext, QvMemWriter& output)
{
    if (!_connection) return QvError::ePreconditionFailed;
    if (ciphertext.getAvailable() == 0) return QvError::eNoError;
    const int32 code = _connection->process(ciphertext, output);
    if (succeededOrIncomplete(code)) return QvError::eNoError;
    // The peer's close is an end, not a fault: the caller closes quietly.
    if (code != QvError::eEnd) logging::logResult(code, 3, handleTag(), u"decrypt: failed to process the payload");
    return code;
}

int32 CryptoHandle::close(QvMemWriter& output)
{
    // Without a connection (never given, or already cleaned up), close is a successful no-op, so a
    // repeated close returns eNoError.
    if (!_connection) return QvError::eNoError;
    const QvResult closed = _connection->close(output);
    // Cleanup runs even when close failed, so the handle is invalid afterwards either way; any
    // alert bytes are already in `output`.
    cleanup();
    if (closed.failed()) {
        logging::logResult(closed, 3, handleTag(), u"close: failed to cleanly close the connection");
        return closed.getCode();
    }
    return QvError::eNoError;
}

void CryptoHandle::cleanup()
{
    // Releasing only while a connection is held keeps a second cleanup from releasing the adapter
    // again.
    if (_connection) _adapter.release();
    _connection.reset();
}

} // namespace comm::io::crypto
