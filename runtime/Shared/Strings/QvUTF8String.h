#pragma once
// An 8-bit string holding UTF-8: the form in which texts leave the process in
// binary formats and the XML archive. Its character count is the number of
// UTF-16 code units the bytes decode to (a character above U+FFFF counts 2),
// malformed forms counting as U+FFFD. Byte counts never cut a character in two.

#include "runtime/Shared/Strings/QvNarrowStringTemplate.h"

class QvUTF8String : public QvNarrowStringTemplate<QvUTF8String>
{
public:
    using QvNarrowStringTemplate<QvUTF8String>::operator=;

    QvUTF8String();
    // The first charCount characters (-1: all) within byteLimit bytes (-1: up to
    // the terminator) of a UTF-8 text; no byte at or beyond the limit is read.
    explicit QvUTF8String(const char* text, int32 charCount = -1, int32 byteLimit = -1);
    // The other's text and secure flag.
    QvUTF8String(const QvUTF8String& other);
    QvUTF8String& operator=(const QvUTF8String& other);
    ~QvUTF8String() override = default;

    int32 countChars(const char* bytes, int32 byteCount) const override;
    QvResult byteCountFor(const char* text, int32 charCount, int32& byteLimit, bool terminate) const override;
    // Unpaired surrogates become EF BF BD.
    QvResult assignWide(const QvChar* text) override;

protected:
    const QvChar* _kindName() const override { return u"QvUTF8String"; }
    // A cut inside a UTF-8 form moves to the end of that form.
    int32 _sizeForCut(int32 byteCount) const override;
};
