/*
 * Helpers for crypto tests: a scope guard that swaps in a LibraryMgr instance and restores the
 * previous one when destroyed, a factory for a started manager, and conversions between hex text,
 * byte vectors and QvMemBlock.
 */
#include "tests/runtime/Shared/NewCrypto/CryptoTestSupport.h"

#include <cstdio>

namespace cryptotest {

// Keeps the instance returned by the exchange so the destructor can put it back; nested guards
// therefore have to end in reverse order.
ScopedLibraryMgr::ScopedLibraryMgr(std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager)
    : _previous(brqcrypto::openssl::LibraryMgr::exchangeInstanceForTesting(std::move(manager)))
{
}

ScopedLibraryMgr::~ScopedLibraryMgr()
{
    brqcrypto::openssl::LibraryMgr::exchangeInstanceForTesting(std::move(_previous));
}

std::shared_ptr<brqcrypto::openssl::LibraryMgr> startedManager()
{
    auto manager = std::make_shared<brqcrypto::openssl::LibraryMgr>();
    manager->_initializeAndStart();
    return manager;
}

std::vector<uint8_t> bytesOfHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Reads two digits at a time. An odd trailing digit is ignored, and a pair with no leading hex
    // digit makes std::stoul throw.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string hexOf(const uint8_t* bytes, std::size_t count)
{
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < count; ++i) {
        // Each byte becomes two lowercase digits; the buffer holds those two digits plus the
        // terminator.
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

std::string hexOf(const QvMemBlock& block)
{
    return hexOf(block.getData(), block.getSize());
}

QvMemBlock blockOf(const std::string& text)
{
    return QvMemBlock(text.data(), static_cast<uint32>(text.size()));
}

QvMemBlock blockOfHex(const std::string& hex)
{
    const std::vector<uint8_t> bytes = bytesOfHex(hex);
    return QvMemBlock(bytes.data(), static_cast<uint32>(bytes.size()));
}

} // namespace cryptotest
