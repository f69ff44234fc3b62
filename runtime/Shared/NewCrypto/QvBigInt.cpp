/*
 * Wraps an OpenSSL BIGNUM and its own BN_CTX, holding a shared pointer to the library manager so
 * OpenSSL stays set up for the object's life; the operations that answer a result check that
 * manager first. The byte form is an unsigned big-endian magnitude; hex and Base64 pass through it
 * via a scratch QvMemBlock and a wide QvString, while decimal uses OpenSSL's own text conversion.
 * Arithmetic writes into result objects obtained through create, which keeps an existing object in
 * place. The secure flag chooses wiping on destruction and marks scratch copies secure.
 */
#include "runtime/Shared/NewCrypto/QvBigInt.h"

#include <cstring>
#include <new>

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include "runtime/Shared/Debugging/QvContract.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"
#include "runtime/Shared/Strings/QvAsciiString.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// The bytes of an 8-bit text widened one to one (the texts here are hexadecimal
// or Base64, so anything outside ASCII is refused by the decoder anyway).
QvResult widen(const char* text, int32 byteCount, bool secure, QvString& out)
{
    out.setSecure(secure);
    QvChar* buffer = out.getWritableBuffer(static_cast<uint32>(byteCount) + 1);
    // A null buffer and one smaller than asked are both treated as out of memory.
    if (buffer == nullptr || out.getCapacity() < static_cast<uint32>(byteCount) + 1) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    // Going through unsigned char zero-extends each byte: 0xC3 becomes 0x00C3, not a sign-extended
    // value.
    for (int32 i = 0; i < byteCount; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
    out.setLength(byteCount);
    return QvResult(QvError::eNoError);
}

using BytesToText = QvResult (*)(const QvMemBlock& bytes, QvString& text);

// hexText and base64Text fit the two encoders to BytesToText so bytesAsText can take either.
QvResult hexText(const QvMemBlock& bytes, QvString& text)
{
    return bytes.toHex(text);
}

QvResult base64Text(const QvMemBlock& bytes, QvString& text)
{
    return QvBase64::encode(text, bytes.getData(), bytes.getSize(), 0);
}

// The number's toBytes as text. The scratch block and the wide text hold the
// number, so they are wiped like it; failures carry the caller's location.
QvResult bytesAsText(QvBigInt& number, BytesToText encode, QvAsciiString& out, const char* file, int32 line,
                     const char* function)
{
    QvMemBlock scratch;
    scratch.setSecure(number.isSecure());
    // The writer starts at 0 with no limit, so toBytes grows the scratch block to exactly the
    // number's bytes.
    QvMemWriter writer(scratch);
    QvResult result = number.toBytes(writer);
    if (result.failed()) return QvResult::errorReturned(result, file, line, function);
    QvString text;
    text.setSecure(number.isSecure());
    result = encode(scratch, text);
    if (result.failed()) return QvResult::errorReturned(result, file, line, function);
    result = out.assign(text);
    if (result.failed()) return QvResult::errorReturned(result, file, line, function);
    return QvResult(QvError::eNoError);
}

} // namespace

QvResult QvBigInt::create(std::shared_ptr<QvBigInt>& out)
{
    std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager = brqcrypto::openssl::LibraryMgr::getInstance();
    if (!QvCryptoResults::isManagerReady(manager)) return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    // An object already in out is kept and nothing is allocated, so arithmetic writes into a
    // result object the caller already holds.
    if (out != nullptr) return QvResult(QvError::eNoError);

    BN_CTX* context = BN_CTX_new();
    BIGNUM* value = BN_new();
    QvBigInt* created = context != nullptr && value != nullptr
                            ? new (std::nothrow) QvBigInt(std::move(manager), context, value)
                            : nullptr;
    // Either allocation failing frees both; BN_free and BN_CTX_free ignore null.
    if (created == nullptr) {
        BN_free(value);
        BN_CTX_free(context);
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    out.reset(created);
    return QvResult(QvError::eNoError);
}

QvBigInt::QvBigInt(std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager, BN_CTX* context, BIGNUM* value)
    : _libraryMgr(std::move(manager)), _context(context), _value(value)
{
}

QvBigInt::~QvBigInt()
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    // BN_clear_free zeroes the digits before releasing them.
    if (_secure) {
        BN_clear_free(_value);
    } else {
        BN_free(_value);
    }
    BN_CTX_free(_context);
}

QvResult QvBigInt::toBytes(QvMemWriter& writer)
{
    QvResult result = _checkManager(QV_LOCATION);
    if (result.failed()) return result;
    const int32 numBytes = getNumBytes();
    // Zero has no bits, so it is written as one 0 byte and the output is never empty; 255 (8 bits)
    // gives FF, 256 (9 bits) gives 01 00.
    const uint32 written = numBytes == 0 ? 1 : static_cast<uint32>(numBytes);
    // Room is made first so the pointer taken next covers every byte written.
    const int32 reserved = writer.reserve(written);
    if (qvFailed(reserved)) return QvResult::errorReturned(reserved, QV_LOCATION);
    uint8* bytes = writer.getCurrentPointer();
    if (numBytes == 0) {
        bytes[0] = 0;
    } else if (BN_bn2bin(_value, bytes) != numBytes) {
        return QvResult::errorReturned(QvError::eVerifyFailed, QV_LOCATION);
    }
    // Mode 1 cuts the block at the new cursor, so nothing from earlier, longer content follows the
    // number.
    const int32 advanced = writer.advance(written, 1);
    if (qvFailed(advanced)) return QvResult::errorReturned(advanced, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvBigInt::toHex(QvAsciiString& out)
{
    return bytesAsText(*this, hexText, out, QV_LOCATION);
}

QvResult QvBigInt::toDecimal(QvAsciiString& out)
{
    QvResult result = _checkManager(QV_LOCATION);
    if (result.failed()) return result;
    // BN_bn2dec allocates the text and writes a leading '-' for a negative value.
    char* text = BN_bn2dec(_value);
    if (text == nullptr) return QvCryptoResults::checkCall(0, QV_LOCATION);
    out.setSecure(out.isSecure() || _secure);
    out = text;
    // The terminator is counted too, so the whole OpenSSL buffer is wiped before release.
    OPENSSL_clear_free(text, std::strlen(text) + 1);
    return QvResult(QvError::eNoError);
}

QvResult QvBigInt::toBase64(QvAsciiString& out)
{
    return bytesAsText(*this, base64Text, out, QV_LOCATION);
}

QvResult QvBigInt::fromBytes(QvMemReader& reader)
{
    QvResult result = _checkManager(QV_LOCATION);
    if (result.failed()) return result;
    const uint32 available = reader.getAvailable();
    // BN_bin2bn takes an int length, so availabilities above INT32_MAX are refused before the
    // cast.
    if (available > static_cast<uint32>(INT32_MAX)) {
        return QvCryptoResults::inputTooLarge(available, QV_LOCATION);
    }
    // The bytes are read as an unsigned big-endian magnitude, so the result is never negative; an
    // empty reader gives zero.
    if (BN_bin2bn(reader.getCurrentPointer(), static_cast<int>(available), _value) == nullptr) {
        return QvCryptoResults::checkCall(0, QV_LOCATION);
    }
    // The reader moves only after success.
    reader.skip(available);
    return QvResult(QvError::eNoError);
}

QvResult QvBigInt::fromHex(const QvAsciiString& text)
{
    QvResult result = _checkManager(QV_LOCATION);
    if (result.failed()) return result;
    QvAsciiString digits;
    digits.setSecure(_secure || text.isSecure());
    // An odd digit count gets a leading 0 so the decoder sees whole bytes: "ABC" becomes "0ABC",
    // bytes 0A BC, value 2748.
    if (text.getNumBytes() % 2 != 0) digits = "0";
    digits += text;

    QvString wide;
    result = widen(digits.getText(), digits.getNumBytes(), digits.isSecure(), wide);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvMemBlock scratch;
    scratch.setSecure(_secure);
    result = scratch.fromHex(wide);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvMemReader reader(scratch);
    return _fromScratchBlock(reader, QV_LOCATION);
}

QvResult QvBigInt::fromDecimal(const QvAsciiString& text)
{
    QvResult result = _checkManager(QV_LOCATION);
    if (result.failed()) return result;
    // BN_dec2bn answers the count of characters it used, so only 0 is a failure; it stores into
    // the existing _value.
    if (BN_dec2bn(&_value, text.getText()) == 0) return QvCryptoResults::checkCall(0, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvBigInt::fromBase64(const QvAsciiString& text)
{
    QvResult result = _checkManager(QV_LOCATION);
    if (result.failed()) return result;
    QvString wide;
    result = widen(text.getText(), text.getNumBytes(), _secure || text.isSecure(), wide);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvMemBlock scratch;
    scratch.setSecure(_secure);
    result = QvBase64::decode(scratch, wide);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvMemReader reader(scratch);
    return _fromScratchBlock(reader, QV_LOCATION);
}

int32 QvBigInt::getNumBytes()
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    const int bits = BN_num_bits(_value);
    if (bits < 0) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        QvResult failure(QvError::eSomeError, u"%s - Failed call to OpenSSL", location.getText());
        QvResult::logResult(3, failure, QV_LOCATION);
        return 0;
    }
    // Bits are rounded up to whole bytes: 9 bits give (9 + 7) / 8 = 2; zero gives 0.
    return (bits + 7) / 8;
}

QvResult QvBigInt::multiply(const std::shared_ptr<QvBigInt>& other, std::shared_ptr<QvBigInt>& product)
{
    QvResult result = _prepareOperation(other, u"The first BigInt parameter cannot be NULL", product, QV_LOCATION);
    if (result.failed()) return result;
    return QvCryptoResults::checkCall(BN_mul(product->_value, _value, other->_value, _context), QV_LOCATION);
}

QvResult QvBigInt::divide(const std::shared_ptr<QvBigInt>& divisor, std::shared_ptr<QvBigInt>& quotient,
                          std::shared_ptr<QvBigInt>& remainder)
{
    QvResult result = _prepareOperation(divisor, u"The first BigInt parameter cannot be NULL", quotient, QV_LOCATION);
    if (result.failed()) return result;
    // The remainder is made after the quotient, so a failure here leaves a new quotient in place.
    result = QvBigInt::create(remainder);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // BN_div fails for a zero divisor, and that failure comes back through checkCall.
    return QvCryptoResults::checkCall(BN_div(quotient->_value, remainder->_value, _value, divisor->_value, _context),
                                      QV_LOCATION);
}

QvResult QvBigInt::add(const std::shared_ptr<QvBigInt>& other, std::shared_ptr<QvBigInt>& sum)
{
    QvResult result = _prepareOperation(other, u"The first parameter cannot be NULL", sum, QV_LOCATION);
    if (result.failed()) return result;
    return QvCryptoResults::checkCall(BN_add(sum->_value, _value, other->_value), QV_LOCATION);
}

QvResult QvBigInt::subtract(const std::shared_ptr<QvBigInt>& other, std::shared_ptr<QvBigInt>& difference)
{
    QvResult result = _prepareOperation(other, u"The first BigInt parameter cannot be NULL", difference, QV_LOCATION);
    if (result.failed()) return result;
    return QvCryptoResults::checkCall(BN_sub(difference->_value, _value, other->_value), QV_LOCATION);
}

QvResult QvBigInt::modulo(const std::shared_ptr<QvBigInt>& divisor, std::shared_ptr<QvBigInt>& remainder)
{
    QvResult result = _prepareOperation(divisor, u"The first BigInt parameter cannot be NULL", remainder, QV_LOCATION);
    if (result.failed()) return result;
    // A null quotient tells BN_div to skip it; the remainder keeps the dividend's sign, so -7
    // modulo 3 gives -1.
    return QvCryptoResults::checkCall(BN_div(nullptr, remainder->_value, _value, divisor->_value, _context),
                                      QV_LOCATION);
}

QvResult QvBigInt::modExp(const std::shared_ptr<QvBigInt>& exponent, const std::shared_ptr<QvBigInt>& modulus,
                          std::shared_ptr<QvBigInt>& out)
{
    QvResult result = _checkManager(QV_LOCATION);
    if (result.failed()) return result;
    // Each missing operand has its own message; out is made only after both checks pass.
    if (exponent == nullptr) {
        return QvResult::makeError(QvError::eBadParameter, u"The exponent may not be NULL", QV_LOCATION);
    }
    if (modulus == nullptr) {
        return QvResult::makeError(QvError::eBadParameter, u"The modulus may not be NULL", QV_LOCATION);
    }
    result = QvBigInt::create(out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return QvCryptoResults::checkCall(BN_mod_exp(out->_value, _value, exponent->_value, modulus->_value, _context),
                                      QV_LOCATION);
}

bool QvBigInt::equals(const std::shared_ptr<QvBigInt>& other)
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    QV_CONTRACT(other != nullptr);
    // BN_cmp compares signed values, so 5 and -5 differ.
    return BN_cmp(_value, other->_value) == 0;
}

bool QvBigInt::isZero()
{
    return BN_is_zero(_value);
}

bool QvBigInt::isOne()
{
    return BN_is_one(_value);
}

void QvBigInt::setSecure(bool secure)
{
    // The flag is read at destruction and by later conversions, which mark their scratch copies to
    // match.
    _secure = secure;
}

bool QvBigInt::isSecure()
{
    return _secure;
}

QvResult QvBigInt::_checkManager(const char* file, int32 line, const char* function) const
{
    if (!QvCryptoResults::isManagerReady(_libraryMgr)) {
        // Failures carry the caller's location, so they point at the public method.
        return QvCryptoResults::managerNotInitialized(file, line, function);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvBigInt::_prepareOperation(const std::shared_ptr<QvBigInt>& operand, const QvChar* nullOperandText,
                                     std::shared_ptr<QvBigInt>& out, const char* file, int32 line,
                                     const char* function) const
{
    QvResult result = _checkManager(file, line, function);
    if (result.failed()) return result;
    // A missing operand answers before out is touched.
    if (operand == nullptr) return QvResult::makeError(QvError::eBadParameter, nullOperandText, file, line, function);
    result = QvBigInt::create(out);
    if (result.failed()) return QvResult::errorReturned(result, file, line, function);
    return result;
}

QvResult QvBigInt::_fromScratchBlock(QvMemReader& reader, const char* file, int32 line, const char* function)
{
    // fromBytes consumes the whole scratch block; a failure gets the public caller's location
    // added.
    const QvResult result = fromBytes(reader);
    if (result.failed()) return QvResult::errorReturned(result, file, line, function);
    return result;
}
