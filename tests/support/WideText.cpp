/*
 * Converts between the runtime's UTF-16 texts and standard strings, so test assertions can compare
 * and print them.
 */
#include "tests/support/WideText.h"

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace qvtest {

std::string utf8(const QvChar* text)
{
    if (text == nullptr) return {};
    // The first call, with no buffer, returns the size needed including a terminating zero; the
    // second fills it, and pop_back removes the zero.
    std::string bytes(QvTextConversion::utf16ToUTF8(nullptr, text, 0, true), '\0');
    QvTextConversion::utf16ToUTF8(bytes.data(), text, static_cast<int32>(bytes.size()), true);
    bytes.pop_back();
    return bytes;
}

std::string utf8(const QvString& text)
{
    return utf8(text.getText());
}

std::string message(const QvResult& result)
{
    return utf8(result.getMessage());
}

std::u16string wide(const QvChar* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

std::u16string wide(const QvString& text)
{
    // Uses the stored length rather than a terminator.
    return std::u16string(text.getText(), text.getLength());
}

QvString qvString(const std::string& text)
{
    QvString converted;
    converted.assignUTF8(text.c_str(), static_cast<int32>(text.size()));
    return converted;
}

} // namespace qvtest
