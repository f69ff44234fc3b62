#pragma once
// The environment at the Linux edge: this process's environment as Windows
// texts (GetEnvironmentStringsW), and a Windows environment block turned into
// the entries a child receives.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::process {

// GetEnvironmentStringsW: one "name=value" text per entry of this process's
// environment, in its order. Bytes that are not UTF-8 are kept (NativeText.h),
// so the texts can be handed back to a child unchanged. Linux has no entries
// that begin with "=" as Windows has, but a caller must still expect them.
std::vector<std::u16string> currentEnvironmentStrings();

// Splits a CREATE_UNICODE_ENVIRONMENT block (texts each ending in a 0, then
// one more 0) into the child's native entries. Answers kErrorSuccess,
// kErrorInvalidParameter for a block without its closing 0, or
// kErrorNoUnicodeTranslation for a text no byte string can hold.
std::uint32_t nativeEnvironmentFromBlock(std::u16string_view block, std::vector<std::string>& entries);

}  // namespace platform::process
