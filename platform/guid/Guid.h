#pragma once
// GUIDs as the RPC runtime makes them (UuidCreate): random version-4 GUIDs
// with the RFC 4122 variant, in the Windows GUID layout.

#include <array>
#include <cstdint>
#include <string>

namespace platform::guid {

// RPC_S_OK; other statuses are Win32 errors.
inline constexpr std::uint32_t kRpcSOk = 0;

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;  // its top four bits are the version
    std::array<std::uint8_t, 8> data4{};  // the top bits of data4[0] are the variant

    friend bool operator==(const Guid&, const Guid&) = default;
};

// UuidCreate: 122 random bits from the kernel's generator (getrandom), the
// version 4 and the variant 10 in the other six. Answers kRpcSOk, or the
// Win32 error of a generator that failed (guid unchanged). Never answers
// RPC_S_UUID_LOCAL_ONLY: random GUIDs are unique everywhere.
std::uint32_t uuidCreate(Guid& guid);

// The standard text form, lower case without braces:
// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", as UuidToStringW gives it.
std::u16string guidToString(const Guid& guid);

}  // namespace platform::guid
