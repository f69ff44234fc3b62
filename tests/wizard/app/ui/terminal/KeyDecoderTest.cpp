// The keys that terminal bytes decode to, fed whole and one byte at a time.
#include <gtest/gtest.h>

#include "wizard/app/ui/terminal/KeyDecoder.h"

namespace key_decoder_test {

using ui::terminal::Key;
using ui::terminal::KeyDecoder;
using ui::terminal::KeyKind;

// Runs the decoder over the bytes either in one feed call or in one call per byte, then flushes.
// The byte-by-byte run checks that the decoder keeps its state between feed calls.
std::vector<Key> decode(std::string_view bytes, bool byteByByte)
{
    KeyDecoder decoder;
    std::vector<Key> keys;
    if (byteByByte) {
        // The one-byte view points at the loop variable, so it is only valid for the duration of
        // this call.
        for (const char byte : bytes) decoder.feed(std::string_view(&byte, 1), keys);
    } else {
        decoder.feed(bytes, keys);
    }
    // Flush resolves what is still held. Without it the lone "\x1B" case would produce no Escape
    // key.
    decoder.flush(keys);
    return keys;
}

Key text(char32_t c)
{
    // Text keys carry the decoded code point, so 0x20AC stands for the three bytes E2 82 AC.
    return {KeyKind::Text, c};
}

TEST(KeyDecoderTest, BytesDecodeToKeys)
{
    // Each row pairs an input with the exact key sequence it must produce, in order.
    const struct {
        std::string_view bytes;
        std::vector<Key> keys;
    } cases[] = {
        {"ab", {text('a'), text('b')}},
        {"\t\x1B[Z", {{KeyKind::Tab}, {KeyKind::ShiftTab}}},
        {"\x1B[A\x1B[B\x1B[C\x1B[D", {{KeyKind::Up}, {KeyKind::Down}, {KeyKind::Right}, {KeyKind::Left}}},
        {"\x1BOA\x1BOD", {{KeyKind::Up}, {KeyKind::Left}}},
        {"\x1B[1;5C", {{KeyKind::Right}}},                 // with modifiers
        {"\r\n\x1BOM", {{KeyKind::Enter}, {KeyKind::Enter}, {KeyKind::Enter}}},
        {"\x7F\x08", {{KeyKind::Backspace}, {KeyKind::Backspace}}},
        {"\x1B", {{KeyKind::Escape}}},                      // lone, known at flush
        {"\x1Bx", {{KeyKind::Escape}, text('x')}},          // Alt+x
        {"\x1B[3~x", {text('x')}},                          // Delete: no key here
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82", {text(0xE9), text(0x20AC), text(0x1F642)}},
        {"\xC0\xAFz", {text('z')}},                         // overlong: dropped
        {"\xED\xA0\x80z", {text('z')}},                     // a surrogate: dropped
        {"\xC3z", {text('z')}},                             // cut short: dropped
        {"\x80\xFFz", {text('z')}},                         // stray bytes
        {"\x01\x02\x1Dz", {text('z')}},                     // other control bytes
        {"\x03\x1C\x1A", {{KeyKind::Interrupt}, {KeyKind::Interrupt}, {KeyKind::Suspend}}},  // Ctrl-C, Ctrl-\, Ctrl-Z
        {"\x1B\x03", {{KeyKind::Escape}, {KeyKind::Interrupt}}},
        {"\x1B[1111111111111111111111Az", {text('1'), text('1'), text('1'), text('1'), text('1'), text('1'), text('1'), text('1'), text('A'), text('z')}},
        {"\xE2\x82", {}},                                   // partial at flush
    };
    for (const auto& [bytes, keys] : cases) {
        // Both modes must give the same keys. For example, "\x1B[A" fed as three separate calls
        // must still yield a single Up.
        for (const bool byteByByte : {false, true}) {
            // The printed bytes and mode identify which row and which feeding style failed.
            EXPECT_EQ(decode(bytes, byteByByte), keys) << ::testing::PrintToString(std::string(bytes)) << (byteByByte ? " by byte" : "");
        }
    }
}

}  // namespace key_decoder_test
