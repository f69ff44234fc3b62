#pragma once
// Where the Windows special folders (CSIDL values) are on Linux.
//
//   CSIDL                          Linux folder
//   5  CSIDL_PERSONAL              XDG documents folder ("$HOME/Documents")
//   16 CSIDL_DESKTOPDIRECTORY      XDG desktop folder ("$HOME/Desktop")
//   26 CSIDL_APPDATA               $XDG_CONFIG_HOME ("$HOME/.config")
//   28 CSIDL_LOCAL_APPDATA         $XDG_DATA_HOME ("$HOME/.local/share")
//   32 CSIDL_INTERNET_CACHE        $XDG_CACHE_HOME ("$HOME/.cache")
//   35 CSIDL_COMMON_APPDATA        /var/lib
//   40 CSIDL_PROFILE               $HOME
//
// Every other id has no Linux meaning. The XDG folders follow the XDG rules
// (platform/paths), read anew on every call.

#include <cstdint>
#include <filesystem>

namespace platform::shell {

inline constexpr std::uint32_t kCsidlPersonal = 5;
inline constexpr std::uint32_t kCsidlDesktopDirectory = 16;
inline constexpr std::uint32_t kCsidlAppData = 26;
inline constexpr std::uint32_t kCsidlLocalAppData = 28;
inline constexpr std::uint32_t kCsidlInternetCache = 32;
inline constexpr std::uint32_t kCsidlCommonAppData = 35;
inline constexpr std::uint32_t kCsidlProfile = 40;

// CSIDL_FLAG_CREATE, and the bits that are flags rather than part of the id.
inline constexpr std::uint32_t kCsidlFlagCreate = 0x8000;
inline constexpr std::uint32_t kCsidlFlagMask = 0xFF00;

// True when the id (flag bits removed) is one of the table above.
bool hasSpecialFolder(std::uint32_t csidl);

// The folder of the id (flag bits removed); empty when it has no Linux
// meaning, or when the home folder it lies in is unknown.
std::filesystem::path specialFolderPath(std::uint32_t csidl);

}  // namespace platform::shell
