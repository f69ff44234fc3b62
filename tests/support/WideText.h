#pragma once
// Wide texts in test assertions: readable in failure messages and easy to match.

#include <string>

#include "runtime/Shared/Code/QvTypes.h"

class QvString;
class QvResult;

namespace qvtest {

// UTF-8 form of a wide text (null gives "").
std::string utf8(const QvChar* text);
std::string utf8(const QvString& text);
// The result's message in UTF-8.
std::string message(const QvResult& result);
// The wide text as a standard string (null gives an empty one).
std::u16string wide(const QvChar* text);
std::u16string wide(const QvString& text);
// A QvString of a UTF-8 text (test paths, names).
QvString qvString(const std::string& text);

} // namespace qvtest
