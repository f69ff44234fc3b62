#pragma once
// The Win32 numbers of the file calls that the stand-ins in this folder take:
// access rights, share modes, creation dispositions, attributes, flags and seek
// origins, with their Windows values.

#include <cstdint>

namespace platform::file {

// Access rights of CreateFileW; 0 asks for no data access (size and times only).
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;

// Share modes: accepted and ignored, POSIX has no share locks.
inline constexpr std::uint32_t kFileShareRead = 0x1;
inline constexpr std::uint32_t kFileShareWrite = 0x2;

// Creation dispositions.
inline constexpr std::uint32_t kCreateNew = 1;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kOpenAlways = 4;
inline constexpr std::uint32_t kTruncateExisting = 5;

// File attributes.
inline constexpr std::uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kFileAttributeHidden = 0x2;
inline constexpr std::uint32_t kFileAttributeSystem = 0x4;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kFileAttributeTemporary = 0x100;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kFileAttributeCompressed = 0x800;
inline constexpr std::uint32_t kFileAttributeEncrypted = 0x4000;

// Flags of CreateFileW.
inline constexpr std::uint32_t kFileFlagWriteThrough = 0x80000000u;
inline constexpr std::uint32_t kFileFlagSequentialScan = 0x08000000u;
inline constexpr std::uint32_t kFileFlagBackupSemantics = 0x02000000u;
// Opens a link itself rather than what it points to; here: a symbolic link in the
// last part of the path is not followed (O_NOFOLLOW).
inline constexpr std::uint32_t kFileFlagOpenReparsePoint = 0x00200000u;
// A flag of this stand-in alone (Windows file systems hold no FIFOs or devices
// by name): only a regular file is opened, and the open never waits on a FIFO.
inline constexpr std::uint32_t kFileFlagRegularFileOnly = 0x00040000u;

// Origins of SetFilePointerEx.
inline constexpr std::uint32_t kFileBegin = 0;
inline constexpr std::uint32_t kFileCurrent = 1;
inline constexpr std::uint32_t kFileEnd = 2;

}  // namespace platform::file
