#pragma once
// The failures that the crypto objects make the same way: parameter checks,
// the input limit of one call, a missing library manager and a failed OpenSSL
// call with the caller's location.

#include <cstddef>
#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace brqcrypto::openssl {
class LibraryMgr;
}

namespace QvCryptoResults {

// One call takes at most 2^28 - 1 bytes of input.
inline constexpr std::size_t kMaxInputBytes = 268435455;

// The code with "Parameter check "<condition>" failed at <location>.".
QvResult parameterCheckFailed(int32 code, const QvChar* condition, const char* file, int32 line,
                              const char* function);

// eBadParameter "Input is too large: Max allowed <268435455>. Actual <size>.".
QvResult inputTooLarge(std::size_t size, const char* file, int32 line, const char* function);

// True when the manager is there and initialised.
bool isManagerReady(const std::shared_ptr<brqcrypto::openssl::LibraryMgr>& manager);

// ePreconditionFailed "OpenSSL library manager is not initialized" at the location.
QvResult managerNotInitialized(const char* file, int32 line, const char* function);

// checkOpensslCall of the answer, with "Error returned at <location>" on failure.
QvResult checkCall(int32 openSslResult, const char* file, int32 line, const char* function);

// The contract check for the OpenSSL-backed objects: a missing or uninitialised
// manager logs the assertion and raises 0xE000000A.
void requireManager(const std::shared_ptr<brqcrypto::openssl::LibraryMgr>& manager, const char* file,
                    int32 line, const char* function);

} // namespace QvCryptoResults
