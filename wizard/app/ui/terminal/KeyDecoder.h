#pragma once
// Turns the bytes that a terminal in raw mode sends into keys: UTF-8 text,
// Tab and Shift-Tab, the arrows, Enter, Backspace and Escape, and the keys
// that a terminal in raw mode no longer turns into signals: Interrupt (Ctrl-C
// and Ctrl-\) and Suspend (Ctrl-Z).
//
// Bounds: an escape sequence longer than kMaxSequence bytes is dropped whole,
// as is a byte that cannot start or continue UTF-8; the decoder keeps at most
// kMaxSequence bytes between calls and works in time linear in the input. A
// lone Escape is only known when no more bytes follow: the reader calls
// flush when the input has been quiet for a short while.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui::terminal {

enum class KeyKind { Text, Tab, ShiftTab, Up, Down, Left, Right, Enter, Backspace, Escape, Interrupt, Suspend };

struct Key {
    KeyKind kind = KeyKind::Text;
    char32_t character = 0;  // Text only

    bool operator==(const Key&) const = default;
};

class KeyDecoder
{
public:
    static constexpr std::size_t kMaxSequence = 16;

    // Appends the keys that the bytes complete.
    void feed(std::string_view bytes, std::vector<Key>& keys);
    // The input is quiet: a pending Escape is a key of its own; a partial
    // character is dropped.
    void flush(std::vector<Key>& keys);
    bool hasPending() const { return !_pending.empty(); }

private:
    void _byte(unsigned char byte, std::vector<Key>& keys);
    void _endSequence(std::vector<Key>& keys);

    std::string _pending;        // an escape sequence or a partial UTF-8 character
    std::size_t _utf8Needed = 0; // continuation bytes still to come
};

}  // namespace ui::terminal
