/*
 * Builds big integers for callers that hold a factory object. create forwards to QvBigInt::create,
 * and each createFrom maker first obtains a number in the out pointer and then parses its
 * representation into it. Every failure is passed back with this file's location added.
 */
#include "runtime/Shared/NewCrypto/QvBigIntFactory.h"

#include <new>

#include "runtime/Shared/NewCrypto/QvBigInt.h"

QvResult QvBigIntFactory::create(std::shared_ptr<QvBigIntFactory>& out)
{
    // The nothrow allocation turns memory exhaustion into eNoMemory, and out is replaced only on
    // success.
    QvBigIntFactory* created = new (std::nothrow) QvBigIntFactory();
    if (created == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    out.reset(created);
    return QvResult(QvError::eNoError);
}

QvResult QvBigIntFactory::create(std::shared_ptr<QvBigInt>& out)
{
    // This gives the same result as QvBigInt::create, except that a failure also gets this
    // location.
    const QvResult result = QvBigInt::create(out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvBigIntFactory::createFromBytes(QvMemReader& reader, std::shared_ptr<QvBigInt>& out)
{
    QvResult result = create(out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // When parsing fails, out still holds the number that create put or kept there; it is not
    // reset.
    result = out->fromBytes(reader);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvBigIntFactory::createFromHex(const QvAsciiString& text, std::shared_ptr<QvBigInt>& out)
{
    QvResult result = create(out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    result = out->fromHex(text);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvBigIntFactory::createFromDecimal(const QvAsciiString& text, std::shared_ptr<QvBigInt>& out)
{
    QvResult result = create(out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    result = out->fromDecimal(text);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvBigIntFactory::createFromBase64(const QvAsciiString& text, std::shared_ptr<QvBigInt>& out)
{
    QvResult result = create(out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    result = out->fromBase64(text);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}
