#pragma once
// The runtime's strings as the UI layer's texts, and back.

#include <string>

#include "runtime/Shared/Strings/QvString.h"

inline std::u16string toUiText(const QvString& text)
{
    return std::u16string(text.getText(), text.getLength());
}

inline QvString fromUiText(const std::u16string& text)
{
    QvString made;
    made = text;
    return made;
}
