/*
 * Makes a private UTF-16 copy of an identity and re-encodes its texts. copyOf duplicates the user,
 * domain and password byte for byte into SecureBytes, and view reads a copy back as UTF-16.
 * utf16LittleEndian and utf8 produce the byte forms the packages use.
 */
#include "platform/sspi/PackageIdentity.h"

#include <cstring>

#include "platform/text/Utf8Encoding.h"

namespace platform::sspi {

namespace {

bool copyText(const char16_t* text, std::uint32_t length, SecureBytes& copy)
{
    // A zero length means no text and leaves the copy empty, whatever the pointer is.
    if (length == 0) return true;
    if (text == nullptr) return false;
    // Lengths count UTF-16 units, so 5 units take 10 bytes. Widening to size_t first keeps the
    // product out of 32-bit overflow.
    copy = SecureBytes(std::size_t{length} * sizeof(char16_t));
    std::memcpy(copy.data(), text, copy.size());
    return true;
}

// The code point at text[index], advancing index past it; lone surrogates
// give U+FFFD.
char32_t nextCodePoint(std::u16string_view text, std::size_t& index)
{
    const char16_t unit = text[index++];
    // A high surrogate followed by a low one is a single code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && index < text.size() && text[index] >= 0xDC00 && text[index] <= 0xDFFF) {
        return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[index++] - 0xDC00);
    }
    // This is also reached by a high surrogate at the end or one before a non-low unit; that
    // following unit is not consumed.
    if (unit >= 0xD800 && unit <= 0xDFFF) return 0xFFFD;
    return unit;
}

}  // namespace

std::unique_ptr<PackageIdentity> PackageIdentity::copyOf(const SecWinntAuthIdentityW& identity)
{
    if (identity.Flags != kSecWinntAuthIdentityUnicode) return nullptr;
    std::unique_ptr<PackageIdentity> copy(new PackageIdentity);
    if (!copyText(identity.User, identity.UserLength, copy->_user) ||
        !copyText(identity.Domain, identity.DomainLength, copy->_domain) ||
        !copyText(identity.Password, identity.PasswordLength, copy->_password)) {
        // One failed text drops the whole copy, together with the texts already copied.
        return nullptr;
    }
    return copy;
}

std::u16string_view PackageIdentity::view(const SecureBytes& text)
{
    return {reinterpret_cast<const char16_t*>(text.data()), text.size() / sizeof(char16_t)};
}

SecureBytes utf16LittleEndian(std::u16string_view text)
{
    SecureBytes bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Low byte first regardless of host byte order: U+00E9 gives E9 00.
        bytes.data()[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        bytes.data()[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return bytes;
}

SecureBytes utf8(std::u16string_view text)
{
    // Two passes with the same decoding: the first measures and the second encodes, so the buffer
    // is sized exactly and never grown. The two passes must decode identically.
    std::size_t length = 0;
    for (std::size_t index = 0; index < text.size();) {
        length += platform::text::utf8Length(nextCodePoint(text, index));
    }
    SecureBytes bytes(length);
    std::uint8_t* out = bytes.data();
    for (std::size_t index = 0; index < text.size();) {
        out += platform::text::encodeUtf8(nextCodePoint(text, index), out);
    }
    return bytes;
}

}  // namespace platform::sspi
