#pragma once
// GetVersionExW and GetNativeSystemInfo's processor architecture.
//
// The version record of this Linux system is an NT 10.0 workstation record, so
// that every "Windows version X or later" test of the runtime holds, with the
// real system's description beside it (hostDescription): the PRETTY_NAME of
// /etc/os-release (else "Linux"), a blank and "(Linux <kernel release>)". A
// test installs a record of its own; Windows records leave hostDescription
// empty.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows = 1;
inline constexpr std::uint32_t kPlatformNT = 2;

inline constexpr std::uint8_t kProductWorkstation = 1;
inline constexpr std::uint8_t kProductDomainController = 2;
inline constexpr std::uint8_t kProductServer = 3;

// Processor architectures of SYSTEM_INFO.
inline constexpr std::uint16_t kProcessorIntel = 0;
inline constexpr std::uint16_t kProcessorArm = 5;
inline constexpr std::uint16_t kProcessorItanium = 6;
inline constexpr std::uint16_t kProcessorAmd64 = 9;
inline constexpr std::uint16_t kProcessorArm64 = 12;
inline constexpr std::uint16_t kProcessorUnknown = 0xFFFF;

// OSVERSIONINFOEXW.
struct OsVersionInfo
{
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint32_t platformId = 0;
    std::u16string servicePack;  // szCSDVersion, at most 127 characters
    std::uint16_t servicePackMajor = 0;
    std::uint16_t servicePackMinor = 0;
    std::uint16_t suiteMask = 0;
    std::uint8_t productType = 0;
    // The text (UTF-8) of the system that really runs, when this record stands
    // for it.
    std::string hostDescription;
};

// GetVersionExW. extended: the caller's record is an OSVERSIONINFOEXW (else the
// older OSVERSIONINFOW, whose last five fields then stay as they are). False
// when the record cannot be had.
bool getVersionEx(OsVersionInfo& info, bool extended);

// The source answers as getVersionEx does (null: this system again).
using VersionSource = std::function<bool(OsVersionInfo& info, bool extended)>;
void setVersionSourceForTesting(VersionSource source);

// GetNativeSystemInfo's wProcessorArchitecture: from uname's machine (x86_64 9,
// aarch64 12, ia64 6, i386-i686 0, arm 5, else 0xFFFF).
std::uint16_t nativeProcessorArchitecture();
// Stands for the machine's bitness in tests: a set value replaces the real one
// (nullopt: the real one again).
void setNativeProcessorArchitectureForTesting(std::optional<std::uint16_t> architecture);

// The description of this system from the text of an os-release file and the
// kernel release, as the record's hostDescription has it. Exposed for tests.
std::string describeHostSystem(std::string_view osRelease, std::string_view kernelRelease);

}  // namespace platform::system
