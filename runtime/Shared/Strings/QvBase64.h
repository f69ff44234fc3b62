#pragma once
// Base64 with the standard alphabet ("A-Z a-z 0-9 + /", "=" padding), for binary
// values in texts: qvxml values, protected registry values, crash dumps in the log.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvMemBlock;
class QvString;

class QvBase64
{
public:
    // Replaces the text with the encoding of [first, end). A line length above 0
    // is rounded up to a multiple of 4 and breaks the text with "\r\n" after each
    // full line except the last; 0 gives one line. eNullPointer for a null first
    // byte, ePreconditionFailed for an end before it, eNoMemory when the text
    // cannot grow.
    static QvResult encode(QvString& out, const uint8* first, const uint8* end, uint32 lineLength);
    static QvResult encode(QvString& out, const uint8* bytes, uint32 byteCount, uint32 lineLength);

    // The block becomes the decoded bytes. Characters outside the alphabet (white
    // space, line breaks) are skipped, also inside a group; decoding stops at the
    // first "=". One character left over after the last full group is
    // eBadParameter, the bytes before it kept; two or three give one or two bytes.
    static QvResult decode(QvMemBlock& out, const QvString& text);
    // count -1: up to the terminating zero.
    static QvResult decode(QvMemBlock& out, const QvChar* text, int32 count);
    static QvResult decode(QvMemBlock& out, const QvChar* first, const QvChar* end);
};
