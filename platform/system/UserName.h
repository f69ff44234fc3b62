#pragma once
// GetUserNameExW for the effective user of the process, from its password
// entry (getpwuid_r):
//   - kNameSamCompatible: "<host name>\<login name>", as a local account reads
//     on Windows ("MACHINE\user");
//   - kNameDisplay: the full name, the first comma-separated field of the
//     GECOS field; ERROR_NONE_MAPPED (1332) when it is empty.
// Names are UTF-8. A user without a password entry gives ERROR_NO_SUCH_USER
// (1317), another format ERROR_INVALID_PARAMETER (87).

#include <cstdint>
#include <functional>
#include <string>

namespace platform::system {

inline constexpr int kNameSamCompatible = 2;
inline constexpr int kNameDisplay = 3;

inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorNoSuchUser = 1317;
inline constexpr std::uint32_t kErrorNoneMapped = 1332;

// 0 and the name, or the Win32 error with the name cleared.
std::uint32_t getUserNameEx(int format, std::string& name);

// The source answers as getUserNameEx does (null: the password entry again).
using UserNameSource = std::function<std::uint32_t(int format, std::string& name)>;
void setUserNameSourceForTesting(UserNameSource source);

}  // namespace platform::system
