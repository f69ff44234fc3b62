#pragma once
// Percent-coding of texts through UTF-8, for query strings and the
// application's command line.

#include "runtime/Shared/Code/QvResult.h"

class QvString;

class QvURLCoder
{
public:
    // The UTF-8 bytes of the text, each byte outside A-Z a-z 0-9 and - _ . ! ' ( ) *
    // written as "%" and two lower-case hex digits (a space is "%20", "~" is "%7e").
    // A secure input makes the output secure.
    static QvResult encode(QvString& out, const QvString& in);
    // "%" and two hex digits give that byte, "+" a space; the bytes are read as
    // UTF-8 (malformed forms become U+FFFD). A "%" without two hex digits after
    // it stays as it is; other characters stand for themselves.
    static QvResult decode(QvString& out, const QvString& in);
};
