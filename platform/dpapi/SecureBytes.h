#pragma once
// A byte buffer for secrets: its bytes are wiped (OPENSSL_cleanse, which the
// compiler cannot drop) before the memory is released or replaced. It never
// grows in place, so no stale copy of the secret is left behind by a
// reallocation. Move-only: a secret has one owner.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::dpapi {

class SecureBytes {
public:
    SecureBytes() = default;
    // size zero-filled bytes.
    explicit SecureBytes(std::size_t size);
    ~SecureBytes();

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    std::uint8_t* data() { return _bytes.get(); }
    const std::uint8_t* data() const { return _bytes.get(); }
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    std::span<std::uint8_t> span() { return {_bytes.get(), _size}; }
    std::span<const std::uint8_t> span() const { return {_bytes.get(), _size}; }

    // Wipes and releases the bytes; the buffer is empty afterwards.
    void clear();

private:
    std::unique_ptr<std::uint8_t[]> _bytes;
    std::size_t _size = 0;
};

}  // namespace platform::dpapi
