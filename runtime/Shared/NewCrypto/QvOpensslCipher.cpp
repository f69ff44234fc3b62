/*
 * Runs an OpenSSL EVP symmetric cipher in one direction, fixed when it is made. _create checks the
 * library manager and cipher method, allocates the EVP context and the object, then _setUp checks
 * key and IV and initialises the context; out receives only a fully set-up cipher. Each process
 * call feeds all of its input through update and then final, handling one whole message. reset
 * reinitialises the context with a new IV and the stored key. The object owns the context, and its
 * destructor frees it.
 */
#include "runtime/Shared/NewCrypto/QvOpensslCipher.h"

#include <new>

#include <openssl/evp.h>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"
#include "runtime/Shared/NewCrypto/QvSymmetricKey.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

int32 logged(const QvResult& failure, const char* file, int32 line, const char* function)
{
    QvResult::logResult(3, failure, file, line, function);
    return failure.getCode();
}

// This only logs an assertion when OpenSSL reports a negative count or more than was reserved; the
// caller carries on.
void assertOutputRoom(int written, uint32 room, const char* file, int32 line, const char* function)
{
    if (written >= 0 && static_cast<uint32>(written) <= room) return;
    const QvString location = QvDebug::locationText(file, line, function);
    QvDebug::logAssertionFormat(u"Too many bytes written by openssl to output buffer", location.getText());
}

} // namespace

QvResult QvOpensslCipher::_create(Direction direction, const std::shared_ptr<IKey>& key, QvMemReader& iv,
                                  const EVP_CIPHER* cipherMethod, int32 padding, std::shared_ptr<ICipher>& out)
{
    std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager = brqcrypto::openssl::LibraryMgr::getInstance();
    if (!QvCryptoResults::isManagerReady(manager)) return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    if (cipherMethod == nullptr) {
        return QvCryptoResults::parameterCheckFailed(QvError::eBadParameter, u"cipherMethod", QV_LOCATION);
    }
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    std::shared_ptr<QvOpensslCipher> created(
        new (std::nothrow) QvOpensslCipher(direction, std::move(manager), context, cipherMethod));
    // Until the object exists nothing owns the context, so it is freed here by hand; from then on
    // the destructor frees it.
    if (created == nullptr) {
        EVP_CIPHER_CTX_free(context);
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    const QvResult result = created->_setUp(key, iv, padding);
    // A failed set-up drops the last reference, so the destructor frees the context, and out is
    // left as it was.
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    out = std::move(created);
    return QvResult(QvError::eNoError);
}

QvOpensslCipher::QvOpensslCipher(Direction direction, std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager,
                                 EVP_CIPHER_CTX* context, const EVP_CIPHER* cipherMethod)
    : _direction(direction), _libraryMgr(std::move(manager)), _context(context), _cipherMethod(cipherMethod)
{
    // _create checks the manager before constructing, so this contract holds on that path.
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    // The sizes are cached from the cipher method for the key, IV and output-room checks.
    _blockSizeBytes = static_cast<uint32>(EVP_CIPHER_get_block_size(_cipherMethod));
    _ivSizeBytes = static_cast<uint32>(EVP_CIPHER_get_iv_length(_cipherMethod));
    _keyLengthBytes = static_cast<uint32>(EVP_CIPHER_get_key_length(_cipherMethod));
}

QvOpensslCipher::~QvOpensslCipher()
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    EVP_CIPHER_CTX_free(_context);
}

QvResult QvOpensslCipher::_setUp(const std::shared_ptr<IKey>& key, QvMemReader& iv, int32 padding)
{
    // Passing the dynamic_cast here is what lets _initContext later static_cast the key to
    // QvSymmetricKey.
    if (key == nullptr || key->type() != IKey::eSymmetric ||
        dynamic_cast<const QvSymmetricKey*>(key.get()) == nullptr) {
        QvResult result = QvCryptoResults::parameterCheckFailed(
            QvError::eBadParameter, u"(key->type() == IKey::eSymmetric)", QV_LOCATION);
        result.appendMessage(u"Invalid key type: Expected <%u>. Actual <%u>.", static_cast<uint32>(IKey::eSymmetric),
                             key != nullptr ? static_cast<uint32>(key->type()) : 0xFFFFFFFFu);
        return result;
    }
    // A cipher with a 32-byte key given a 16-byte key, for example, fails with "Expected <32>.
    // Actual <16>.".
    if (key->sizeBytes() != keyLengthBytes()) {
        QvResult result = QvCryptoResults::parameterCheckFailed(
            QvError::eBadParameter, u"(key->sizeBytes() == keyLengthBytes())", QV_LOCATION);
        result.appendMessage(u"Invalid key size: Expected <%Iu>. Actual <%Iu>.",
                             static_cast<std::size_t>(keyLengthBytes()), static_cast<std::size_t>(key->sizeBytes()));
        return result;
    }
    QvResult result = _checkIv(iv, QV_LOCATION);
    if (result.failed()) return result;

    // The key is held by shared ownership because reset initialises the context again from its
    // bytes.
    _key = key;
    _padding = padding;
    result = QvCryptoResults::checkCall(_initContext(iv.getCurrentPointer()), QV_LOCATION);
    if (result.failed()) return result;
    // In OpenSSL, a padding value of zero turns block padding off and any other value leaves it
    // on.
    return QvCryptoResults::checkCall(EVP_CIPHER_CTX_set_padding(_context, _padding), QV_LOCATION);
}

QvResult QvOpensslCipher::_checkIv(const QvMemReader& iv, const char* file, int32 line, const char* function) const
{
    // The reader's available bytes must equal the cipher's IV length exactly. The two directions'
    // messages differ only in the case of "iv".
    if (iv.getAvailable() == _ivSizeBytes) return QvResult(QvError::eNoError);
    QvResult result = QvCryptoResults::parameterCheckFailed(
        QvError::eBadParameter, u"(iv.getAvailable() == _ivSizeBytes)", file, line, function);
    result.appendMessage(_direction == Direction::eEncrypt ? u"Invalid iv size: Expected <%Iu>. Actual <%Iu>."
                                                           : u"Invalid IV size: Expected <%Iu>. Actual <%Iu>.",
                         static_cast<std::size_t>(_ivSizeBytes), static_cast<std::size_t>(iv.getAvailable()));
    return result;
}

int32 QvOpensslCipher::process(QvMemReader& input, QvMemWriter& output)
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    const uint32 available = input.getAvailable();
    // Besides enforcing the input limit, this keeps available + _blockSizeBytes within uint32 and
    // the cast to int non-negative.
    if (available > QvCryptoResults::kMaxInputBytes) {
        return logged(QvCryptoResults::inputTooLarge(available, QV_LOCATION), QV_LOCATION);
    }
    // Room for a whole extra block: an update may hand back a block it held
    // from an earlier call of the same message.
    const uint32 updateRoom = available + _blockSizeBytes;
    // For example, 100 input bytes with 16-byte blocks reserve 116 bytes.
    int32 code = output.reserve(updateRoom);
    if (qvFailed(code)) return logged(QvResult::errorReturned(code, QV_LOCATION), QV_LOCATION);
    int written = 0;
    QvResult result = QvCryptoResults::checkCall(
        _update(output.getCurrentPointer(), &written, input.getCurrentPointer(), static_cast<int>(available)),
        QV_LOCATION);
    if (result.failed()) return logged(result, QV_LOCATION);
    assertOutputRoom(written, updateRoom, QV_LOCATION);
    code = output.advance(static_cast<uint32>(written));
    if (qvFailed(code)) return logged(QvResult::errorReturned(code, QV_LOCATION), QV_LOCATION);
    // The input is consumed only after its output has been committed to the writer.
    input.skip(available);

    // Final emits at most one block, the last padded one.
    code = output.reserve(_blockSizeBytes);
    if (qvFailed(code)) return logged(QvResult::errorReturned(code, QV_LOCATION), QV_LOCATION);
    written = 0;
    result = QvCryptoResults::checkCall(_finish(output.getCurrentPointer(), &written), QV_LOCATION);
    // A failed final, such as bad padding on decryption, returns after the update's output was
    // already advanced and the input skipped.
    if (result.failed()) return logged(result, QV_LOCATION);
    assertOutputRoom(written, _blockSizeBytes, QV_LOCATION);
    code = output.advance(static_cast<uint32>(written), 1);
    if (qvFailed(code)) return logged(QvResult::errorReturned(code, QV_LOCATION), QV_LOCATION);
    return QvError::eNoError;
}

QvResult QvOpensslCipher::reset(QvMemReader& iv)
{
    // Unlike in process, a missing manager here is an error result, not a contract failure.
    if (!QvCryptoResults::isManagerReady(_libraryMgr)) return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    QvResult result = _checkIv(iv, QV_LOCATION);
    // The IV is checked before the context is cleared, so a wrong IV leaves the cipher as it was.
    if (result.failed()) return result;
    EVP_CIPHER_CTX_reset(_context);
    return QvCryptoResults::checkCall(_initContext(iv.getCurrentPointer()), QV_LOCATION);
}

int QvOpensslCipher::_initContext(const uint8* iv)
{
    // This runs only after _setUp has stored a key that passed the dynamic_cast check, so the
    // static_cast is valid.
    const uint8* keyBytes = static_cast<const QvSymmetricKey&>(*_key).getBytes();
    if (_direction == Direction::eEncrypt) return EVP_EncryptInit_ex(_context, _cipherMethod, nullptr, keyBytes, iv);
    return EVP_DecryptInit_ex(_context, _cipherMethod, nullptr, keyBytes, iv);
}

int QvOpensslCipher::_update(uint8* out, int* written, const uint8* in, int count)
{
    // The direction fixed at construction picks the encrypt or decrypt EVP call, here and in
    // _finish.
    if (_direction == Direction::eEncrypt) return EVP_EncryptUpdate(_context, out, written, in, count);
    return EVP_DecryptUpdate(_context, out, written, in, count);
}

int QvOpensslCipher::_finish(uint8* out, int* written)
{
    if (_direction == Direction::eEncrypt) return EVP_EncryptFinal_ex(_context, out, written);
    return EVP_DecryptFinal_ex(_context, out, written);
}
