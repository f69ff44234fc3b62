/*
 * Splits a search path at its last slash into a folder and a pattern, opens the folder with
 * opendir and walks its entries with readdir, returning only names the pattern matches together
 * with their attributes. findFirst builds the search in a local object and moves it into `find`
 * only after a first match, so a failed call leaves `find` as it was. findNext keeps resuming the
 * same directory stream and pattern until close releases the stream.
 */
#include "platform/file/FileFind.h"

#include <cerrno>
#include <utility>

#include "platform/file/FileConstants.h"
#include "platform/file/FilePattern.h"
#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::file {

win32::Win32Error FileFind::findFirst(const std::string& search, FindData& data, FileFind& find)
{
    const std::string::size_type slash = search.rfind('/');
    std::string folder = ".";
    std::string pattern = search;
    if (slash != std::string::npos) {
        folder = slash == 0 ? std::string("/") : search.substr(0, slash);
        pattern = search.substr(slash + 1);
    }
    if (pattern.empty()) {
        return win32::kErrorFileNotFound;
    }

    FileFind opened;
    opened._folder.reset(::opendir(folder.c_str()));
    if (opened._folder == nullptr) {
        // The folder itself is what is missing.
        return win32::win32ErrorFromErrno(errno);
    }
    opened._pattern = std::move(pattern);
    // The first match comes from findNext; running out of entries before any match is reported as
    // file-not-found rather than no-more-files.
    const win32::Win32Error error = opened.findNext(data);
    if (error != win32::kErrorSuccess) {
        return error == win32::kErrorNoMoreFiles ? win32::kErrorFileNotFound : error;
    }
    find = std::move(opened);
    return win32::kErrorSuccess;
}

win32::Win32Error FileFind::findNext(FindData& data)
{
    if (!isOpen()) {
        return win32::kErrorInvalidHandle;
    }
    for (;;) {
        // errno is cleared so a null from readdir can be read correctly: 0 means the listing
        // ended, anything else is a read error.
        errno = 0;
        const dirent* entry = ::readdir(_folder.get());
        if (entry == nullptr) {
            return errno == 0 ? win32::kErrorNoMoreFiles : win32::win32ErrorFromErrno(errno);
        }
        std::string name = entry->d_name;
        if (!matchesFilePattern(_pattern, name)) {
            continue;
        }
        FileAttributeData attributes;
        // Attributes are looked up relative to the open stream's descriptor, so the name resolves
        // inside the listed folder.
        const win32::Win32Error error = getFileAttributesAt(::dirfd(_folder.get()), name, attributes);
        if (error == win32::kErrorFileNotFound) {
            continue;  // removed since the folder was listed
        }
        if (error != win32::kErrorSuccess) {
            // Listed but not examinable (a folder without search permission):
            // the name is still a match, its details are unknown.
            attributes = FileAttributeData{};
            attributes.attributes = entry->d_type == DT_DIR ? kFileAttributeDirectory : kFileAttributeNormal;
        }
        data.name = std::move(name);
        data.attributes = attributes;
        return win32::kErrorSuccess;
    }
}

win32::Win32Error FileFind::close()
{
    if (!isOpen()) {
        return win32::kErrorInvalidHandle;
    }
    DIR* folder = _folder.release();
    return ::closedir(folder) == 0 ? win32::kErrorSuccess : win32::win32ErrorFromErrno(errno);
}

}  // namespace platform::file
