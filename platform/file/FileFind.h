#pragma once
// The Windows file search (FindFirstFileExW with standard information and
// name matching, FindNextFileW, FindClose) over opendir/readdir. Names are
// matched with matchesFilePattern (FilePattern.h): case-insensitive, and "."
// and ".." come back when the pattern matches them. Entries come in the order
// the folder lists them. Move-only; the folder is closed on destruction.

#include <dirent.h>

#include <memory>
#include <string>

#include "platform/file/FileAttributes.h"
#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

// WIN32_FIND_DATAW: the entry's name (no folder) with its attributes, times and size.
struct FindData {
    std::string name;
    FileAttributeData attributes;
};

class FileFind {
public:
    FileFind() = default;

    // FindFirstFileExW of "<folder>/<pattern>" (a search without "/" looks in
    // the working folder). On success `find` holds the open search and `data`
    // the first match. A missing folder gives ERROR_PATH_NOT_FOUND (3); no match
    // or an empty pattern ERROR_FILE_NOT_FOUND (2), and no search stays open.
    static win32::Win32Error findFirst(const std::string& search, FindData& data, FileFind& find);

    bool isOpen() const { return _folder != nullptr; }

    // FindNextFileW: the next match, or ERROR_NO_MORE_FILES (18) after the last.
    // ERROR_INVALID_HANDLE (6) when no search is open.
    win32::Win32Error findNext(FindData& data);

    // FindClose: ERROR_INVALID_HANDLE (6) when no search is open.
    win32::Win32Error close();

private:
    struct FolderCloser {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };

    std::unique_ptr<DIR, FolderCloser> _folder;
    std::string _pattern;
};

}  // namespace platform::file
