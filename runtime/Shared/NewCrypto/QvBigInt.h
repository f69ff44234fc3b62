#pragma once
// An arbitrary-precision integer over OpenSSL's BIGNUM, with conversions to and
// from big-endian bytes, hexadecimal, decimal and Base64 text, and the
// arithmetic that public-key work needs.
//
// A number starts as zero. It is secure from construction: its value is cleared
// when freed and the scratch blocks of its conversions are wiped. Every
// operation answers ePreconditionFailed while the library manager is not
// initialised; a failed OpenSSL call is eSomeError with OpenSSL's error lines.
// Out numbers given as empty pointers are created; a failure leaves the out
// numbers as they were (created ones as zero). equals, getNumBytes and the
// destructor treat a missing library manager (and equals an empty operand) as a
// broken contract.

#include <memory>

#include <openssl/types.h>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvAsciiString;
class QvMemReader;
class QvMemWriter;

namespace brqcrypto::openssl {
class LibraryMgr;
}

class QvBigInt
{
public:
    // A zero number in an empty out pointer; one that already holds a number is
    // left as it is. ePreconditionFailed, eNoMemory.
    static QvResult create(std::shared_ptr<QvBigInt>& out);

    virtual ~QvBigInt();
    QvBigInt(const QvBigInt&) = delete;
    QvBigInt& operator=(const QvBigInt&) = delete;

    // The magnitude, big-endian, in getNumBytes bytes (zero: one zero byte),
    // appended at the writer's cursor; the block is cut after it.
    virtual QvResult toBytes(QvMemWriter& writer);
    // Two upper-case digits per byte of toBytes ("00" for zero).
    virtual QvResult toHex(QvAsciiString& out);
    // Signed decimal text.
    virtual QvResult toDecimal(QvAsciiString& out);
    // Base64 of toBytes, no line breaks.
    virtual QvResult toBase64(QvAsciiString& out);
    // Every byte available to the reader as an unsigned big-endian number; the
    // reader moves to its end.
    virtual QvResult fromBytes(QvMemReader& reader);
    // Hexadecimal digits of either case; an odd count reads as if "0" came first.
    // eBadParameter for other characters.
    virtual QvResult fromHex(const QvAsciiString& text);
    // Decimal text with an optional "-"; a text without digits fails.
    virtual QvResult fromDecimal(const QvAsciiString& text);
    virtual QvResult fromBase64(const QvAsciiString& text);
    // Bytes of the magnitude (0 for zero).
    virtual int32 getNumBytes();

    // product = this * other.
    virtual QvResult multiply(const std::shared_ptr<QvBigInt>& other, std::shared_ptr<QvBigInt>& product);
    // quotient and remainder of this / divisor; a zero divisor is a failed
    // OpenSSL call and changes neither out number.
    virtual QvResult divide(const std::shared_ptr<QvBigInt>& divisor, std::shared_ptr<QvBigInt>& quotient,
                            std::shared_ptr<QvBigInt>& remainder);
    // sum = this + other.
    virtual QvResult add(const std::shared_ptr<QvBigInt>& other, std::shared_ptr<QvBigInt>& sum);
    // difference = this - other (may be negative; toBytes then gives the magnitude).
    virtual QvResult subtract(const std::shared_ptr<QvBigInt>& other, std::shared_ptr<QvBigInt>& difference);
    // remainder of this / divisor.
    virtual QvResult modulo(const std::shared_ptr<QvBigInt>& divisor, std::shared_ptr<QvBigInt>& remainder);
    // out = this ^ exponent mod modulus.
    virtual QvResult modExp(const std::shared_ptr<QvBigInt>& exponent, const std::shared_ptr<QvBigInt>& modulus,
                            std::shared_ptr<QvBigInt>& out);
    virtual bool equals(const std::shared_ptr<QvBigInt>& other);
    virtual bool isZero();
    virtual bool isOne();
    virtual void setSecure(bool secure);
    virtual bool isSecure();

private:
    QvBigInt(std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager, BN_CTX* context, BIGNUM* value);
    // ePreconditionFailed when the manager is not initialised.
    QvResult _checkManager(const char* file, int32 line, const char* function) const;
    // The manager check, the operand check with its message, then the out pointer.
    QvResult _prepareOperation(const std::shared_ptr<QvBigInt>& operand, const QvChar* nullOperandText,
                               std::shared_ptr<QvBigInt>& out, const char* file, int32 line,
                               const char* function) const;
    QvResult _fromScratchBlock(QvMemReader& reader, const char* file, int32 line, const char* function);

    std::shared_ptr<brqcrypto::openssl::LibraryMgr> _libraryMgr;
    bool _secure = true;
    BN_CTX* _context = nullptr;
    BIGNUM* _value = nullptr;
};
