/*
 * Tests the OpenSSL-backed big integer and its factory: reading from hex, decimal, bytes and
 * base64, writing back out, arithmetic, comparisons, and what failures leave in the outputs.
 * Numbers are made through a fresh factory or through QvBigInt::create, and small helpers turn a
 * number back into text or into hex of its bytes, so tests compare strings. Byte output carries
 * only the magnitude, and zero still writes one byte. The last tests check contract and
 * precondition failures, with the current library manager swapped for one that was never started.
 */
#include "runtime/Shared/NewCrypto/QvBigInt.h"

#include <gtest/gtest.h>

#include <openssl/err.h>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/QvBigIntFactory.h"
#include "runtime/Shared/Strings/QvAsciiString.h"
#include "tests/runtime/Shared/NewCrypto/CryptoTestSupport.h"
#include "tests/support/ContractTrap.h"
#include "tests/support/WideText.h"

namespace {

using Number = std::shared_ptr<QvBigInt>;

// Each call makes a new factory; its creation must succeed even with an unstarted manager, which
// the last test relies on.
std::shared_ptr<QvBigIntFactory> factory()
{
    std::shared_ptr<QvBigIntFactory> made;
    EXPECT_EQ(QvBigIntFactory::create(made).getCode(), QvError::eNoError);
    return made;
}

// On failure, the result's message is printed together with the input text.
Number fromDecimal(const char* text)
{
    Number number;
    const QvResult result = factory()->createFromDecimal(QvAsciiString(text), number);
    EXPECT_EQ(result.getCode(), QvError::eNoError) << text << ": " << qvtest::message(result);
    return number;
}

std::string decimalOf(const Number& number)
{
    QvAsciiString text;
    EXPECT_EQ(number->toDecimal(text).getCode(), QvError::eNoError);
    return text.getText();
}

std::string hexOf(const Number& number)
{
    QvAsciiString text;
    EXPECT_EQ(number->toHex(text).getCode(), QvError::eNoError);
    return text.getText();
}

// Writes the number through toBytes and returns those bytes as lowercase hex.
std::string bytesOf(const Number& number)
{
    QvMemBlock block;
    QvMemWriter writer(block);
    EXPECT_EQ(number->toBytes(writer).getCode(), QvError::eNoError);
    return cryptotest::hexOf(block);
}

TEST(QvBigIntTest, HexTextWithAnOddDigitCountReadsWithALeadingZero)
{
    Number number;
    // Three hex digits read as 0ABC, which is 10*256 + 188 = 2748; hex output is upper case and
    // padded to whole bytes.
    ASSERT_EQ(factory()->createFromHex(QvAsciiString("ABC"), number).getCode(), QvError::eNoError);
    EXPECT_EQ(decimalOf(number), "2748");
    EXPECT_EQ(hexOf(number), "0ABC");
    EXPECT_EQ(bytesOf(number), "0abc");
    EXPECT_EQ(number->getNumBytes(), 2);

    ASSERT_EQ(number->fromHex(QvAsciiString("ff00")).getCode(), QvError::eNoError);
    EXPECT_EQ(hexOf(number), "FF00");
    // G is not a hex digit, so the whole text is refused as a bad parameter.
    EXPECT_EQ(number->fromHex(QvAsciiString("12G4")).getCode(), QvError::eBadParameter);
}

TEST(QvBigIntTest, ZeroIsOneZeroByteAndNoMagnitude)
{
    Number zero;
    ASSERT_EQ(QvBigInt::create(zero).getCode(), QvError::eNoError);
    EXPECT_TRUE(zero->isZero());
    EXPECT_FALSE(zero->isOne());
    // Zero has no significant bytes, yet bytes, hex and base64 each give a single zero byte; one
    // zero byte is AA== in base64.
    EXPECT_EQ(zero->getNumBytes(), 0);
    EXPECT_EQ(bytesOf(zero), "00");
    EXPECT_EQ(hexOf(zero), "00");
    EXPECT_EQ(decimalOf(zero), "0");
    QvAsciiString base64;
    ASSERT_EQ(zero->toBase64(base64).getCode(), QvError::eNoError);
    EXPECT_STREQ(base64.getText(), "AA==");
}

TEST(QvBigIntTest, CreateLeavesAnExistingNumberAlone)
{
    Number number = fromDecimal("77");
    const QvBigInt* before = number.get();
    // create on a non-empty pointer succeeds and keeps the existing object and its value.
    ASSERT_EQ(QvBigInt::create(number).getCode(), QvError::eNoError);
    EXPECT_EQ(number.get(), before);
    EXPECT_EQ(decimalOf(number), "77");
}

TEST(QvBigIntTest, BytesAndBase64RoundTrip)
{
    const QvMemBlock bytes = cryptotest::blockOfHex("00010203fffefd");
    QvMemBlock source(bytes);
    QvMemReader reader(source);
    Number number;
    // All 7 bytes are read, but the leading zero byte is not kept, so 6 bytes come back; 6 bytes
    // fill base64 exactly, giving 8 characters with no padding.
    ASSERT_EQ(factory()->createFromBytes(reader, number).getCode(), QvError::eNoError);
    EXPECT_EQ(reader.getAvailable(), 0u);
    EXPECT_EQ(bytesOf(number), "010203fffefd");

    QvAsciiString base64;
    ASSERT_EQ(number->toBase64(base64).getCode(), QvError::eNoError);
    EXPECT_STREQ(base64.getText(), "AQID//79");
    Number again;
    ASSERT_EQ(factory()->createFromBase64(base64, again).getCode(), QvError::eNoError);
    EXPECT_TRUE(again->equals(number));
}

TEST(QvBigIntTest, ToBytesAppendsAtTheCursorAndCutsTheBlock)
{
    const Number number = fromDecimal("258");
    QvMemBlock block = cryptotest::blockOfHex("aabbccdd");
    QvMemWriter writer(block);
    ASSERT_EQ(writer.setPosition(1), QvError::eNoError);
    ASSERT_EQ(number->toBytes(writer).getCode(), QvError::eNoError);
    EXPECT_EQ(cryptotest::hexOf(block), "aa0102");
    EXPECT_EQ(writer.getPosition(), 3u);
}

TEST(QvBigIntTest, Arithmetic)
{
    const Number seventeen = fromDecimal("17");
    const Number five = fromDecimal("5");

    Number quotient;
    Number remainder;
    // 17 = 3*5 + 2.
    ASSERT_EQ(seventeen->divide(five, quotient, remainder).getCode(), QvError::eNoError);
    EXPECT_EQ(decimalOf(quotient), "3");
    EXPECT_EQ(decimalOf(remainder), "2");

    Number modulo;
    ASSERT_EQ(seventeen->modulo(five, modulo).getCode(), QvError::eNoError);
    EXPECT_EQ(decimalOf(modulo), "2");

    Number power;
    // 4^13 = 67108864, and 67108864 - 135027*497 = 445.
    ASSERT_EQ(fromDecimal("4")->modExp(fromDecimal("13"), fromDecimal("497"), power).getCode(), QvError::eNoError);
    EXPECT_EQ(decimalOf(power), "445");

    Number sum;
    Number product;
    Number difference;
    ASSERT_EQ(seventeen->add(five, sum).getCode(), QvError::eNoError);
    ASSERT_EQ(seventeen->multiply(five, product).getCode(), QvError::eNoError);
    ASSERT_EQ(five->subtract(fromDecimal("300"), difference).getCode(), QvError::eNoError);
    EXPECT_EQ(decimalOf(sum), "22");
    EXPECT_EQ(decimalOf(product), "85");
    EXPECT_EQ(decimalOf(difference), "-295");
    // 5 - 300 = -295, and its bytes are 0x0127 = 256 + 39, with no sign.
    EXPECT_EQ(bytesOf(difference), "0127");  // magnitude only

    const Number big = fromDecimal("340282366920938463463374607431768211457");  // 2^128 + 1
    Number square;
    // (2^128 + 1)^2 = 2^256 + 2^129 + 1, a product wider than 256 bits.
    ASSERT_EQ(big->multiply(big, square).getCode(), QvError::eNoError);
    EXPECT_EQ(decimalOf(square), "115792089237316195423570985008687907853950549399482440966384333222776666062849");
}

TEST(QvBigIntTest, ComparisonsAndUnits)
{
    EXPECT_TRUE(fromDecimal("1")->isOne());
    // isOne is false for -1, so the sign is checked as well as the magnitude.
    EXPECT_FALSE(fromDecimal("-1")->isOne());
    EXPECT_FALSE(fromDecimal("2")->isOne());
    EXPECT_TRUE(fromDecimal("12345")->equals(fromDecimal("12345")));
    EXPECT_FALSE(fromDecimal("12345")->equals(fromDecimal("-12345")));
}

TEST(QvBigIntTest, DivisionByZeroIsAFailedOpensslCallThatLeavesTheOutputs)
{
    ERR_clear_error();
    const Number seventeen = fromDecimal("17");
    Number zero;
    ASSERT_EQ(QvBigInt::create(zero).getCode(), QvError::eNoError);
    Number quotient;
    Number remainder;

    // Division by zero fails inside OpenSSL; the message starts with the drained queue entry and
    // adds where the error was returned.
    const QvResult result = seventeen->divide(zero, quotient, remainder);

    EXPECT_EQ(result.getCode(), QvError::eSomeError);
    const std::string message = qvtest::message(result);
    EXPECT_EQ(message.rfind("OpenSSL error code ", 0), 0u) << message;
    EXPECT_NE(message.find("div by zero"), std::string::npos) << message;
    EXPECT_NE(message.find("\n\tError returned at "), std::string::npos) << message;
    // divide creates both outputs before the failing call, so they exist and hold zero.
    ASSERT_NE(quotient, nullptr);
    ASSERT_NE(remainder, nullptr);
    EXPECT_TRUE(quotient->isZero());
    EXPECT_TRUE(remainder->isZero());

    Number kept = fromDecimal("99");
    // modulo does not replace kept when it fails, and the queue is empty afterwards.
    EXPECT_EQ(seventeen->modulo(zero, kept).getCode(), QvError::eSomeError);
    EXPECT_EQ(decimalOf(kept), "99");
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(QvBigIntTest, MissingOperandsAreBadParameters)
{
    const Number seventeen = fromDecimal("17");
    const Number none;
    struct Case
    {
        const char* operation;
        QvResult result;
        const char* text;
    };
    Number out;
    Number other;
    // Every call runs with a null operand while the array is being initialized; add words its
    // message differently from the rest, and none of the calls fills out or other.
    const Case cases[] = {
        {"add", seventeen->add(none, out), "The first parameter cannot be NULL"},
        {"subtract", seventeen->subtract(none, out), "The first BigInt parameter cannot be NULL"},
        {"multiply", seventeen->multiply(none, out), "The first BigInt parameter cannot be NULL"},
        {"divide", seventeen->divide(none, out, other), "The first BigInt parameter cannot be NULL"},
        {"modulo", seventeen->modulo(none, out), "The first BigInt parameter cannot be NULL"},
        {"modExp exponent", seventeen->modExp(none, none, out), "The exponent may not be NULL"},
        {"modExp modulus", seventeen->modExp(seventeen, none, out), "The modulus may not be NULL"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.getCode(), QvError::eBadParameter) << c.operation;
        EXPECT_EQ(qvtest::message(c.result).rfind(c.text, 0), 0u) << c.operation << ": " << qvtest::message(c.result);
    }
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(other, nullptr);
}

TEST(QvBigIntTest, DecimalTextWithoutDigitsFails)
{
    Number number;
    // x1 starts without a digit and fails with eSomeError, not with eBadParameter as a bad hex
    // digit does.
    EXPECT_EQ(factory()->createFromDecimal(QvAsciiString("x1"), number).getCode(), QvError::eSomeError);
    ASSERT_NE(number, nullptr);  // created before the text was read
    EXPECT_TRUE(number->isZero());
}

TEST(QvBigIntTest, SecureByDefault)
{
    const Number number = fromDecimal("5");
    EXPECT_TRUE(number->isSecure());
    number->setSecure(false);
    EXPECT_FALSE(number->isSecure());
}

TEST(QvBigIntTest, EqualsWithAnEmptyOperandBreaksTheContract)
{
    // ContractTrap turns the broken contract of a null operand into a thrown ContractViolation.
    qvtest::ContractTrap trap;
    EXPECT_THROW(fromDecimal("5")->equals(Number()), qvtest::ContractViolation);
}

TEST(QvBigIntTest, WithoutAStartedManagerNumbersAreRefused)
{
    // QvBigInt::create and the factory's create both answer ePreconditionFailed, although the
    // factory itself is made, and the pointer stays empty.
    cryptotest::ScopedLibraryMgr scoped(std::make_shared<brqcrypto::openssl::LibraryMgr>());
    Number number;
    EXPECT_EQ(QvBigInt::create(number).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(factory()->createFromHex(QvAsciiString("01"), number).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(number, nullptr);
}

} // namespace
