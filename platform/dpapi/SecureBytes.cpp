/*
 * Owns a secret buffer. clear wipes it with OPENSSL_cleanse, and the destructor and move
 * assignment call clear before any bytes are released.
 */
#include "platform/dpapi/SecureBytes.h"

#include <openssl/crypto.h>

#include <utility>

namespace platform::dpapi {

// Size zero allocates nothing, so data() is null. Otherwise make_unique value-initialises, so
// every byte starts at zero.
SecureBytes::SecureBytes(std::size_t size)
    : _bytes(size > 0 ? std::make_unique<std::uint8_t[]>(size) : nullptr),
      _size(size)
{
}

SecureBytes::~SecureBytes()
{
    clear();
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : _bytes(std::move(other._bytes)),
      _size(std::exchange(other._size, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    // Without this check a self-move would wipe and free the very bytes it means to keep.
    if (this != &other) {
        clear();
        _bytes = std::move(other._bytes);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

void SecureBytes::clear()
{
    if (_bytes != nullptr) {
        OPENSSL_cleanse(_bytes.get(), _size);
    }
    _bytes.reset();
    _size = 0;
}

}  // namespace platform::dpapi
