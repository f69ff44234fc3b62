#pragma once
// Special folders and GUIDs.
//
// getFolderPath finds the path of a Windows special folder (a CSIDL value such
// as 26, the application-data folder): it asks the shell's methods in order of
// preference, each only where the shell's version offers it, and falls back to
// the folder list that Explorer keeps in the registry (HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders").
//
// The shell here is version 6.0, whose methods answer the ids that have a
// Linux folder (platform/shell/SpecialFolders.h: 5, 16, 26, 28, 32, 35, 40 on
// the XDG folders and the home folder); every other id goes to the registry.
// Bit 0x8000 of an id asks for the folder to be created (mode 0700); the bits
// 0xFF00 are flags and are removed before the id is compared.

#include "platform/guid/Guid.h"
#include "platform/shell/ShellFolders.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvShell
{
public:
    using Guid = platform::guid::Guid;

    // Shell versions: major << 16 | minor.
    static constexpr uint32 kVersion4_0 = 0x40000;
    static constexpr uint32 kVersion4_71 = 0x40047;
    static constexpr uint32 kVersion4_72 = 0x40048;
    static constexpr uint32 kVersion5_0 = 0x50000;
    static constexpr uint32 kVersion6_0 = 0x60000;

    // The buffer size, in characters, that every shell method needs.
    static constexpr uint32 kMaxPath = 260;
    // CSIDL_FLAG_CREATE, and the bits that are flags rather than part of an id.
    static constexpr int32 kFlagCreate = 0x8000;
    static constexpr int32 kFlagMask = 0xFF00;

    // The folder of the id into the buffer (size in characters, terminator
    // included): true when a shell method or the registry fallback filled it.
    // The shell methods need a buffer of at least kMaxPath characters; with a
    // smaller one only the registry is asked. A failing registry fallback is
    // logged at level 3.
    static bool getFolderPath(int32 csidl, QvChar* buffer, uint32 bufferSize);

    // A new random (version 4) GUID: eNoError; eNotFound "Failed to create
    // GUID" when none could be made (guid unchanged).
    static QvResult createGuid(Guid& guid);

    // A shell of the given usable version (0: no shell at all). The system's
    // shell is platform::shell::kShellVersion; other versions let the version
    // rules be exercised.
    explicit QvShell(uint32 version = platform::shell::kShellVersion);
    QvShell(const QvShell&) = delete;
    QvShell& operator=(const QvShell&) = delete;

    uint32 getVersion() const { return _version; }

    // eNoError when this shell has methods for the id, else eNotFound: below
    // 6.0 not 5, 14, 53, 54, 55, 59; below 5.0 not 28, 35-40, 43, 47, 48;
    // 32 needs 4.72 and 26 needs 4.71; nothing without a shell.
    QvResult isFolderSupported(int32 csidl) const;

    // getFolderPath with this shell.
    bool findFolderPath(int32 csidl, QvChar* buffer, uint32 bufferSize) const;

    // The registry fallback alone: eBadParameter for no buffer or size 0,
    // eNotFound for an id without a registry value, failures of
    // "RegOpenKeyEx" and "RegQueryValueEx" (a value that is not a text, or
    // that does not fit with its terminator, fails as well).
    static QvResult getFolderPathFromRegistry(int32 csidl, QvChar* buffer, uint32 bufferSize);

private:
    // The three shell methods, in order of preference.
    QvResult _getFolderPath(int32 csidl, QvChar* buffer, uint32 bufferSize) const;
    QvResult _getSpecialFolderPath(int32 csidl, QvChar* buffer, uint32 bufferSize) const;
    QvResult _getSpecialFolderLocation(int32 csidl, QvChar* buffer, uint32 bufferSize) const;

    uint32 _version;
};
