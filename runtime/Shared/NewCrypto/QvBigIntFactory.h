#pragma once
// Makes big integers from their representations. Each maker creates the number
// when the out pointer is empty (QvBigInt::create) and then reads the
// representation into it; a failure is returned with its location.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class QvAsciiString;
class QvBigInt;
class QvMemReader;

class QvBigIntFactory
{
public:
    // eNoMemory when the factory cannot be had.
    static QvResult create(std::shared_ptr<QvBigIntFactory>& out);

    QvBigIntFactory() = default;
    virtual ~QvBigIntFactory() = default;
    QvBigIntFactory(const QvBigIntFactory&) = delete;
    QvBigIntFactory& operator=(const QvBigIntFactory&) = delete;

    virtual QvResult create(std::shared_ptr<QvBigInt>& out);
    virtual QvResult createFromBytes(QvMemReader& reader, std::shared_ptr<QvBigInt>& out);
    virtual QvResult createFromHex(const QvAsciiString& text, std::shared_ptr<QvBigInt>& out);
    virtual QvResult createFromDecimal(const QvAsciiString& text, std::shared_ptr<QvBigInt>& out);
    virtual QvResult createFromBase64(const QvAsciiString& text, std::shared_ptr<QvBigInt>& out);
};
