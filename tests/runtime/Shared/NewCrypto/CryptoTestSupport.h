#pragma once
// Helpers of the crypto tests: a library manager of the test's own in place of
// the process's one, and bytes <-> hexadecimal text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"

namespace cryptotest {

// While it lives, getInstance answers the given manager (null: a new one is made
// on the next call); the process's manager comes back afterwards.
class ScopedLibraryMgr
{
public:
    explicit ScopedLibraryMgr(std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager);
    ~ScopedLibraryMgr();
    ScopedLibraryMgr(const ScopedLibraryMgr&) = delete;
    ScopedLibraryMgr& operator=(const ScopedLibraryMgr&) = delete;

private:
    std::shared_ptr<brqcrypto::openssl::LibraryMgr> _previous;
};

// A started manager that the test can clean up early.
std::shared_ptr<brqcrypto::openssl::LibraryMgr> startedManager();

std::vector<uint8_t> bytesOfHex(const std::string& hex);
std::string hexOf(const uint8_t* bytes, std::size_t count);
std::string hexOf(const QvMemBlock& block);
QvMemBlock blockOf(const std::string& text);
QvMemBlock blockOfHex(const std::string& hex);

} // namespace cryptotest
