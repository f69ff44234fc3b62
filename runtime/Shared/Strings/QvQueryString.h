#pragma once
// Name-value pairs in the form name=value&name=value, optionally percent-coded;
// the application's command line is parsed with it. Names are unique and kept
// in code-unit order. Used by one thread at a time.

#include <map>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class QvQueryString
{
public:
    QvQueryString() = default;

    // The value stored under the name, an empty one inserted first when absent.
    QvString& operator[](const QvString& name);
    // eNotFound when absent; else the value is copied out.
    QvResult getValue(const QvString& name, QvString& value) const;
    void remove(const QvString& name);
    int32 isEmpty() const;

    // Adds the pairs of the text: a pair is cut at its first "=" (later ones
    // belong to the value) and URL-decoded when `decode` is set; a later pair
    // replaces the value of an earlier one with the same name. A pair without
    // "=" (an empty one too) is logged at level 0 and skipped.
    void update(const QvString& text, bool decode);
    // name=value pairs in name order joined by "&", URL-encoded when `encode` is
    // set. A pair with an empty value is left out, but the "&" after the pair
    // before it stays ({a=1, b=} gives "a=1&").
    QvString encode(bool encode) const;

private:
    std::map<QvString, QvString> _pairs;
};
