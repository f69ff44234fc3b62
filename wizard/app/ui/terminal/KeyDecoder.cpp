/*
 * Decodes terminal bytes one at a time into keys. A partial escape sequence or UTF-8 character
 * stays in _pending across feed calls. _byte first finishes a UTF-8 character in progress, then an
 * escape sequence, and only then treats the byte as a key of its own. _endSequence maps a complete
 * CSI or SS3 sequence to an arrow, Shift-Tab or keypad Enter, and flush settles what is left when
 * input pauses.
 */
#include "wizard/app/ui/terminal/KeyDecoder.h"

namespace ui::terminal {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kCtrlBackslash = 0x1C;
constexpr unsigned char kCtrlZ = 0x1A;

// Bytes 0x40 to 0x7E end a CSI sequence, such as 'A' in ESC [ A. Digits and ';' lie below 0x40 and
// keep the sequence going.
bool isSequenceFinal(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& keys)
{
    for (const char byte : bytes) _byte(static_cast<unsigned char>(byte), keys);
}

void KeyDecoder::flush(std::vector<Key>& keys)
{
    // Only a lone Escape becomes a key. A partial sequence such as ESC [ or a partial character is
    // dropped.
    if (_pending == "\x1B") keys.push_back({KeyKind::Escape});
    _pending.clear();
    _utf8Needed = 0;
}

// A complete escape sequence in _pending: the keys it names; others are dropped.
void KeyDecoder::_endSequence(std::vector<Key>& keys)
{
    const std::string_view sequence(_pending);
    const char final = sequence.back();
    // CSI needs at least ESC, '[' and a final byte, so ESC [ 1 ; 5 A still gives Up, with its
    // parameters ignored. SS3 is exactly three bytes.
    const bool csi = sequence.size() >= 3 && sequence[1] == '[';
    const bool ss3 = sequence.size() == 3 && sequence[1] == 'O';
    if (csi || ss3) {
        switch (final) {
        case 'A': keys.push_back({KeyKind::Up}); break;
        case 'B': keys.push_back({KeyKind::Down}); break;
        case 'C': keys.push_back({KeyKind::Right}); break;
        case 'D': keys.push_back({KeyKind::Left}); break;
        // Z counts only after '[' and M only after 'O', so ESC [ M yields nothing.
        case 'Z': if (csi) keys.push_back({KeyKind::ShiftTab}); break;
        case 'M': if (ss3) keys.push_back({KeyKind::Enter}); break;  // keypad Enter
        default: break;
        }
    }
    _pending.clear();
}

void KeyDecoder::_byte(unsigned char byte, std::vector<Key>& keys)
{
    if (_utf8Needed > 0) {
        if ((byte & 0xC0) == 0x80) {
            _pending.push_back(static_cast<char>(byte));
            if (--_utf8Needed == 0) {
                const auto* b = reinterpret_cast<const unsigned char*>(_pending.data());
                char32_t c = 0;
                // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. That needs two bytes, matching
                // the two read, so it is Text.
                if (_pending.size() == 2) c = ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
                else if (_pending.size() == 3) c = ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
                else c = ((b[0] & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
                // The shortest length that can encode c. An overlong form such as C0 80, which
                // decodes to 0, needs one byte but came in two, so it is dropped, as are
                // surrogates and values above U+10FFFF.
                const std::size_t shortest = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
                const bool valid = shortest == _pending.size() && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
                if (valid) keys.push_back({KeyKind::Text, c});
                _pending.clear();
            }
            return;
        }
        // Not a continuation: the partial character is dropped, the byte starts afresh.
        _pending.clear();
        _utf8Needed = 0;
    }

    if (!_pending.empty()) {  // inside an escape sequence
        if (_pending.size() == 1) {
            // After ESC, only '[' or 'O' carries the sequence on. Any other byte falls through
            // below and is handled as a key of its own after a separate Escape.
            if (byte == '[' || byte == 'O') {
                _pending.push_back(static_cast<char>(byte));
                return;
            }
            // Escape then another key (Alt+key): the Escape stands alone.
            _pending.clear();
            keys.push_back({KeyKind::Escape});
        } else {
            _pending.push_back(static_cast<char>(byte));
            const bool ss3 = _pending[1] == 'O';
            // SS3 ends on its third byte whatever it is. CSI ends on its first final byte.
            if ((ss3 && _pending.size() == 3) || (!ss3 && isSequenceFinal(byte))) {
                _endSequence(keys);
            } else if (_pending.size() >= kMaxSequence || byte < 0x20 || byte > 0x7E) {
                _pending.clear();  // too long, or not a sequence at all
            }
            return;
        }
    }

    switch (byte) {
    case kEscape:
        // Escape is never a key at once, because it may begin a sequence. It waits for the next
        // byte or for flush.
        _pending.assign(1, static_cast<char>(byte));
        return;
    case '\t':
        keys.push_back({KeyKind::Tab});
        return;
    case '\r':
    case '\n':
        keys.push_back({KeyKind::Enter});
        return;
    case 0x7F:
    case 0x08:
        keys.push_back({KeyKind::Backspace});
        return;
    case kCtrlC:
    case kCtrlBackslash:
        keys.push_back({KeyKind::Interrupt});
        return;
    case kCtrlZ:
        keys.push_back({KeyKind::Suspend});
        return;
    default:
        break;
    }
    if (byte < 0x20) return;  // other control bytes mean nothing here
    if (byte < 0x80) {
        // Printable ASCII, space included, is Text with the byte as its code point.
        keys.push_back({KeyKind::Text, byte});
    } else if ((byte & 0xE0) == 0xC0) {
        // A lead byte opens a character. The count of continuation bytes to come follows from the
        // lead byte's top bits.
        _pending.assign(1, static_cast<char>(byte));
        _utf8Needed = 1;
    } else if ((byte & 0xF0) == 0xE0) {
        _pending.assign(1, static_cast<char>(byte));
        _utf8Needed = 2;
    } else if ((byte & 0xF8) == 0xF0) {
        _pending.assign(1, static_cast<char>(byte));
        _utf8Needed = 3;
    }
    // Stray continuation bytes and 0xF8 and above are dropped.
}

}  // namespace ui::terminal
