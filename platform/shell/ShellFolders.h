#pragma once
// The special-folder calls of the shell as QvShell makes them, over the
// Linux folders of SpecialFolders.h. The shell stood in for is version 6.0
// (what its DllGetVersion answers), so every method is there for every id, and
// the three answer alike: ids without a Linux meaning fail all of them, which
// leaves them to the caller's registry fallback.
//
// Paths never reach kMaxPath characters: a longer one fails with
// kErrorFilenameExceedsRange rather than overrun the caller's MAX_PATH buffer.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::shell {

// DllGetVersion of the shell: major << 16 | minor.
inline constexpr std::uint32_t kShellVersion = 0x00060000;
// MAX_PATH: the buffer size, in characters, that every method needs.
inline constexpr std::size_t kMaxPath = 260;

// SHGetFolderPathW(no window, csidl, no token, SHGFP_TYPE_CURRENT). With
// kCsidlFlagCreate in csidl every missing level of the folder is created with
// mode 0700. Answers kSOk and the path; kEInvalidArg for an id without a
// Linux meaning; kEFail when the folder does not exist (and was not to be
// created); else hresultFromWin32 of kErrorPathNotFound (the home folder is
// unknown), kErrorDirectory (the path is not a folder),
// kErrorFilenameExceedsRange, or the error of a failed creation.
std::int32_t getFolderPath(std::uint32_t csidl, std::u16string& path);

// SHGetSpecialFolderPathW(no window, path, csidl, create): csidl without its
// flag bits, create in place of kCsidlFlagCreate. Answers kErrorSuccess and
// the path, or the Win32 error of the failure: kErrorInvalidParameter for the
// id, kErrorFileNotFound for a missing folder, the others as above.
std::uint32_t getSpecialFolderPath(std::uint32_t csidl, bool create, std::u16string& path);

// The item list that SHGetSpecialFolderLocation hands out, read back by
// SHGetPathFromIDListW. Here it holds the folder's path; no CoTaskMemFree.
class ItemIdList {
public:
    ItemIdList() = default;
    const std::u16string& path() const { return _path; }

private:
    friend std::int32_t getSpecialFolderLocation(std::uint32_t csidl, ItemIdList& list);
    std::u16string _path;
};

// SHGetSpecialFolderLocation(no window, csidl): kSOk, or the HRESULT of the
// failures of getFolderPath (kEInvalidArg, kEFail, ...). Does not create.
std::int32_t getSpecialFolderLocation(std::uint32_t csidl, ItemIdList& list);

// SHGetPathFromIDListW: kErrorSuccess and the path, or kErrorInvalidParameter
// for an empty list.
std::uint32_t getPathFromIdList(const ItemIdList& list, std::u16string& path);

}  // namespace platform::shell
