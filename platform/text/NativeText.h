#pragma once
// Conversion between the system's UTF-16 texts and the byte strings that Linux
// takes and gives for paths, program arguments and environment entries.
//
// Linux names are bytes, mostly UTF-8 but not always. So that a name read from
// the system can be handed back unchanged (an environment read, edited and
// passed to a child; a path found by enumeration), each byte that is not part
// of valid UTF-8 becomes the lone surrogate U+DC80 + (byte - 0x80) on the way
// in, and such a surrogate becomes its byte again on the way out.

#include <string>
#include <string_view>

namespace platform::text {

// Never fails: valid UTF-8 is decoded, every other byte is escaped as above.
std::u16string fromNativeText(std::string_view bytes);

// UTF-16 to UTF-8, with the escaped surrogates U+DC80..U+DCFF turned back into
// their bytes. Answers false (and leaves `bytes` unspecified) for any other
// unpaired surrogate, which no byte string can hold.
bool toNativeText(std::u16string_view text, std::string& bytes);

}  // namespace platform::text
